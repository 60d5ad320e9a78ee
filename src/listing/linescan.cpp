// The line scan: a listing line cut into its six fields by one field rule,
// GetNextPars's, taken two ways.
//
// The general way takes any line field by field: separators ahead of the
// field skipped, its end found a block at a time, one separator after it
// consumed. Listings run to millions of lines, nearly all of one shape: an
// address, a one-letter type and a symbol, each ended by one blank or TAB,
// then the location and the line end, most within the first 64 bytes. The
// fast way cuts such a line from bit masks of those 64 bytes instead, with
// the same fields as a result, where the processor makes the masks by
// blocks; a line that runs past them has its last three fields taken the
// general way.
//
// Symbol, Direct and File are never cut: they are views of the line, which
// is scanned where it lies, in the input's read buffer as a rule. Blocks
// past its end may be looked at (there are LinePad bytes to look at), but
// what lies past its LF or NUL never counts.
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "shared/fastbytes.h"
#include "listing/listing.h"

namespace nmtonoi {

namespace {

// The room of a field that is never cut.
constexpr std::size_t Whole = std::numeric_limits<std::size_t>::max();

// A blank stands for TAB too; no other separator has a stand-in.
[[gnu::always_inline]] inline bool ends_field(unsigned char c, unsigned char pcar) {
    return c == pcar || (pcar == ' ' && c == '\t');
}

// The field rule, the general way: the next field at p, of at most room
// characters, as it lies in the line; p moves past it and the one
// separator that ends it.
[[gnu::always_inline]] inline std::string_view take_field(const unsigned char*& p, std::size_t room,
                                                          unsigned char pcar) {
    // Separators ahead of the field are skipped, any number of them.
    while (ends_field(*p, pcar)) [[unlikely]]
        ++p;
    // A character that does not fit stays where the next field begins
    // with it.
    std::size_t n = fast::field_length(p, room, pcar, pcar == ' ' ? '\t' : pcar);
    std::string_view field(reinterpret_cast<const char*>(p), n);
    // Exactly one separator after the field goes with it; NUL and LF stay.
    p += n + (n > 0 && ends_field(p[n], pcar));
    return field;
}

// The same into a field buffer, cut to its capacity.
template <std::size_t Size>
[[gnu::always_inline]] inline void take_into(const unsigned char*& p, unsigned char (&optr)[Size],
                                             unsigned char pcar) {
    std::string_view field = take_field(p, Size - 1, pcar);
    if constexpr (Size >= 16) {
        fast::copy_field(optr, reinterpret_cast<const unsigned char*>(field.data()), field.size());
    } else {
        std::memcpy(optr, field.data(), field.size());
        optr[field.size()] = 0;
    }
}

// The last three fields at p, the general way.
void take_tail(const unsigned char* p, Fields& f) {
    f.Direct = take_field(p, Whole, '/');
    f.File = take_field(p, Whole, ':');
    take_into(p, f.Line, ' ');
    iptr = const_cast<unsigned char*>(p);
}

// The six fields of any line, the general way.
void take_all(Fields& f) {
    const unsigned char* p = iptr;
    take_into(p, f.Addrbuf_t, ' ');
    take_into(p, f.Code, ' ');
    f.Symbol = take_field(p, Whole, ' ');
    take_tail(p, f);
}

constexpr std::size_t WindowBytes = 64;

// The masks cover the line's first 64 bytes, and a field buffer is filled
// from anywhere in them with a block of 16: the line, or the pad after it,
// holds all of that.
static_assert(LinePad >= WindowBytes + 16);

// Which of the first 64 bytes of the line end fields: a bit a byte.
struct Window {
    const unsigned char* line;
    std::uint64_t ends;    // NUL or LF
    std::uint64_t blanks;  // blank or TAB
    std::uint64_t slashes;
    std::uint64_t colons;
};

[[gnu::always_inline]] inline Window load_window(const unsigned char* line) {
    return {line, fast::match64(line, 0, '\n'), fast::match64(line, ' ', '\t'), fast::match64(line, '/', '/'),
            fast::match64(line, ':', ':')};
}

// The index of the lowest bit set, for a mask known to have one: the
// compiler need not then make a case of an empty mask.
[[gnu::always_inline]] inline std::size_t first_bit(std::uint64_t mask) {
    assert(mask != 0);
    if (mask == 0)
        __builtin_unreachable();
    return static_cast<std::size_t>(std::countr_zero(mask));
}

// The first three fields of the usual line, the fast way: an address of 1
// to 16 characters, a one-letter type and a symbol, each ended by one
// blank or TAB or the symbol by the line end, which is at bit `last`, or
// past the window where `last` is 64. The three ends are the first three
// stops of one mask, found without waiting on each other, where field by
// field each would wait on the one before. Sets `off` past the symbol and
// its blank. False, with nothing changed, for a line of any other shape,
// or whose symbol does not end in the window.
[[gnu::always_inline]] inline bool usual_start(const Window& w, std::size_t last, std::size_t& off, Fields& f) {
    std::uint64_t line_end = last < WindowBytes ? std::uint64_t{1} << last : 0;
    std::uint64_t stops = (w.blanks & (line_end - 1)) | line_end;
    std::uint64_t after1 = stops & (stops - 1);
    std::uint64_t after2 = after1 & (after1 - 1);
    // The line end is a stop, so each of these is a stop up to `last`, or
    // 64 where there are fewer stops.
    auto p1 = static_cast<std::size_t>(std::countr_zero(stops));
    auto p2 = static_cast<std::size_t>(std::countr_zero(after1));
    auto p3 = static_cast<std::size_t>(std::countr_zero(after2));
    if (p1 == 0 || p1 > AddrbufTSize - 1u || p2 != p1 + 2 || p2 >= last || p3 < p2 + 2 || p3 >= WindowBytes)
        return false;
    fast::copy16_masked(f.Addrbuf_t, w.line, p1);
    f.Addrbuf_t[AddrbufTSize - 1] = 0;
    f.Code[0] = w.line[p1 + 1];
    f.Code[1] = 0;
    f.Symbol = {reinterpret_cast<const char*>(w.line + p2 + 1), p3 - p2 - 1};
    off = p3 + (p3 < last);
    return true;
}

template <unsigned char Pcar>
[[gnu::always_inline]] inline std::uint64_t separators(const Window& w) {
    if constexpr (Pcar == ' ')
        return w.blanks;
    else if constexpr (Pcar == '/')
        return w.slashes;
    else
        return w.colons;
}

// The field rule, the fast way: the field at `off` of at most room
// characters, for a line that ends within the window, at bit `last`: no
// field then reaches past the line end, so only the field's room needs a
// check. Moves `off` past the field and the separator that ends it.
template <unsigned char Pcar>
[[gnu::always_inline]] inline std::string_view window_field(const Window& w, std::size_t last, std::size_t& off,
                                                            std::size_t room) {
    std::uint64_t seps = separators<Pcar>(w);
    std::size_t at = off;
    // Separators ahead of the field are skipped; the line end is none.
    if ((seps >> at) & 1) [[unlikely]]
        at += first_bit(~(seps >> at));
    // A field ends at a separator or at the line end; an empty one only at
    // the line end, since separators ahead of it were skipped.
    std::size_t n = first_bit((seps | w.ends) >> at);
    if (n > room) [[unlikely]] {
        n = room;  // cut; the rest stays for the next field
        off = at + n;
    } else {
        off = at + n + (at + n < last);  // the separator goes with the field
    }
    return {reinterpret_cast<const char*>(w.line + at), n};
}

}  // namespace

unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar) {
    const unsigned char* p = iptr;
    std::string_view field = take_field(p, bufsize - 1u, pcar);
    iptr = const_cast<unsigned char*>(p);
    std::memcpy(optr, field.data(), field.size());
    optr[field.size()] = 0;
    return !field.empty();
}

void LineScan(Fields& f) {
    if constexpr (fast::BlockMasks) {
        Window w = load_window(iptr);
        std::size_t last = w.ends ? first_bit(w.ends) : WindowBytes;
        std::size_t off;
        if (usual_start(w, last, off, f)) [[likely]] {
            if (!w.ends) {
                // A line longer than the window: the rest the general way.
                take_tail(iptr + off, f);
                return;
            }
            f.Direct = window_field<'/'>(w, last, off, Whole);
            f.File = window_field<':'>(w, last, off, Whole);
            std::string_view line = window_field<' '>(w, last, off, LineSize - 1u);
            fast::copy16_masked(f.Line, reinterpret_cast<const unsigned char*>(line.data()), line.size());
            iptr += off;
            return;
        }
    }
    // A line of another shape, or whose symbol runs past the window.
    take_all(f);
}

}  // namespace nmtonoi
