// The line scan: a listing line cut into its six fields by GetNextPars.
//
// GetNextPars looks at one byte at a time, and it is the definition of the
// scan. Listings run to millions of lines, nearly all of one shape: an
// address, a one-letter type and a symbol, each ended by one blank or TAB,
// then the location and the line end, most within the first 64 bytes.
// Such a line is cut from bit masks of those 64 bytes instead, with the
// same fields as a result, where the processor makes the masks by blocks.
// A longer line whose symbol ends within them (a longer path) has its
// first three fields cut so too and the rest field by field; any other
// line (long C++ names) is cut field by field throughout, each field's end
// found and the field copied 16 bytes at a time. A line too long for the
// fields' capacities has a scan of its own, which leaves Symbol, Direct
// and File where they lie in the line.
//
// The line is scanned where it lies: in the input's read buffer as a
// rule. Blocks past its end may be looked at (there are LinePad bytes to
// look at), but what lies past its LF or NUL never counts.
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

// A blank stands for TAB too; no other separator has a stand-in.
bool ends_field(unsigned char c, unsigned char pcar) {
    return c == pcar || (pcar == ' ' && c == '\t');
}

// The next field at iptr, of at most room characters, as it lies in the
// line; iptr moves past it and the one separator that ends it.
[[gnu::always_inline]] inline std::string_view take_field(std::size_t room, unsigned char pcar) {
    const unsigned char* p = iptr;
    // Separators ahead of the field are skipped, any number of them.
    while (ends_field(*p, pcar))
        ++p;
    // A character that does not fit stays where the next field begins
    // with it.
    std::size_t n = 0;
    while (n < room) {
        unsigned char c = p[n];
        if (c == 0 || c == '\n' || ends_field(c, pcar))
            break;
        ++n;
    }
    // Exactly one separator after the field goes with it; NUL and LF stay.
    iptr = const_cast<unsigned char*>(p + n + (n > 0 && ends_field(p[n], pcar)));
    return {reinterpret_cast<const char*>(p), n};
}

// The body of GetNextPars, inlined into the long line's scan, where each
// call's separator is a constant: at most bufsize - 1 characters fit.
[[gnu::always_inline]] inline unsigned char next_field(unsigned char* optr, std::uint16_t bufsize,
                                                       unsigned char pcar) {
    std::string_view field = take_field(bufsize - 1u, pcar);
    std::memcpy(optr, field.data(), field.size());
    optr[field.size()] = 0;
    return !field.empty();
}

}  // namespace

unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar) {
    return next_field(optr, bufsize, pcar);
}

namespace {

constexpr std::size_t WindowBytes = 64;

// The masks cover the line's first 64 bytes, and a field is copied from
// anywhere in them as a block of up to 64 bytes: the line, or the pad
// after it, holds all of that. A line in srbuf too, as the tests give it.
static_assert(LinePad >= 2 * WindowBytes && SrbufSize >= 2 * WindowBytes);

// Which of the first 64 bytes of the line end fields: a bit a byte.
struct Window {
    const unsigned char* line;
    std::uint64_t ends;    // NUL or LF
    std::uint64_t blanks;  // blank or TAB
    std::uint64_t slashes;
    std::uint64_t colons;
};

Window load_window(const unsigned char* line) {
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

// The first three fields of the usual line: an address of 1 to 16
// characters, a one-letter type and a symbol, each ended by one blank or
// TAB or the symbol by the line end, which is at bit `last`, or past the
// window where `last` is 64. The three ends are the first three stops of
// one mask, found without waiting on each other, where field by field each
// would wait on the one before. Sets `off` past the symbol and its blank.
// False, with nothing changed, for a line of any other shape, or whose
// symbol does not end in the window.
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
    static_assert(SymbolSize >= WindowBytes);
    fast::copy64_text(f.Symbol, w.line + p2 + 1, p3 - p2 - 1);
    off = p3 + (p3 < last);
    return true;
}

template <unsigned char Pcar>
std::uint64_t separators(const Window& w) {
    if constexpr (Pcar == ' ')
        return w.blanks;
    else if constexpr (Pcar == '/')
        return w.slashes;
    else
        return w.colons;
}

// Takes one field at `off` as GetNextPars would, for a line that ends
// within the window, at bit `last`: no field then reaches past the line
// end, so only the field's room needs a check.
// Returns the field's length; sets *from, where asked, to where it lies.
template <unsigned char Pcar, std::size_t Size>
[[gnu::always_inline]] inline std::size_t window_field(const Window& w, std::size_t last, std::size_t& off,
                                                       unsigned char (&optr)[Size],
                                                       const unsigned char** from = nullptr) {
    static_assert(Size == 16 || Size >= WindowBytes, "a copy in one block of 16 or of up to 64 bytes");
    std::uint64_t seps = separators<Pcar>(w);
    std::size_t at = off;
    // Separators ahead of the field are skipped; the line end is none.
    if ((seps >> at) & 1) [[unlikely]]
        at += first_bit(~(seps >> at));
    // A field ends at a separator or at the line end; an empty one only at
    // the line end, since separators ahead of it were skipped.
    std::size_t n = first_bit((seps | w.ends) >> at);
    if (n > Size - 1) [[unlikely]] {
        n = Size - 1;  // cut; the rest stays for the next field
        off = at + n;
    } else {
        off = at + n + (at + n < last);  // the separator goes with the field
    }
    if (from)
        *from = w.line + at;
    if constexpr (Size == 16)
        fast::copy16_masked(optr, w.line + at, n);
    else
        fast::copy64_text(optr, w.line + at, n);
    return n;
}

// Takes one field at p as GetNextPars would, finding its end and copying
// it a block at a time: for a field of any length that the window does not
// cover. Blocks past the line's end are read, never counted.
// Returns the field's length; sets *from, where asked, to where it lies.
template <unsigned char Pcar, std::size_t Size>
[[gnu::always_inline]] inline std::size_t block_field(const unsigned char*& p, unsigned char (&optr)[Size],
                                                      const unsigned char** from = nullptr) {
    static_assert(Size >= 16, "a copy in blocks of 16");
    constexpr unsigned char other = Pcar == ' ' ? '\t' : Pcar;
    while (ends_field(*p, Pcar)) [[unlikely]]
        ++p;
    std::size_t n = fast::field_length(p, Size - 1, Pcar, other);
    if (from)
        *from = p;
    fast::copy_field(optr, p, n);
    p += n + (n > 0 && ends_field(p[n], Pcar));
    return n;
}

// The type letter's field holds one character: no blocks for it.
[[gnu::always_inline]] inline void letter_field(const unsigned char*& p, unsigned char (&optr)[CodeSize]) {
    while (ends_field(*p, ' ')) [[unlikely]]
        ++p;
    unsigned char c = *p;
    bool taken = c != 0 && c != '\n';
    optr[0] = taken ? c : 0;
    optr[1] = 0;
    p += taken;
    p += taken && ends_field(*p, ' ');
}

// The last three fields, at p, field by field.
void block_tail(const unsigned char* p, Fields& f) {
    f.DirectLen = block_field<'/'>(p, f.Direct);
    f.FileLen = block_field<':'>(p, f.File, &f.FileAt);
    block_field<' '>(p, f.Line);
    iptr = const_cast<unsigned char*>(p);
}

// The six fields of any line, field by field.
void block_scan(Fields& f) {
    const unsigned char* p = iptr;
    block_field<' '>(p, f.Addrbuf_t);
    letter_field(p, f.Code);
    block_field<' '>(p, f.Symbol);
    block_tail(p, f);
}

}  // namespace

void LineScan(Fields& f) {
    if constexpr (fast::BlockMasks) {
        Window w = load_window(iptr);
        std::size_t last = w.ends ? first_bit(w.ends) : WindowBytes;
        std::size_t off;
        if (usual_start(w, last, off, f)) [[likely]] {
            if (!w.ends) {
                // A line longer than the window: the rest field by field.
                block_tail(iptr + off, f);
                return;
            }
            f.DirectLen = window_field<'/'>(w, last, off, f.Direct);
            f.FileLen = window_field<':'>(w, last, off, f.File, &f.FileAt);
            window_field<' '>(w, last, off, f.Line);
            iptr += off;
            return;
        }
    }
    // A line of another shape, or whose symbol runs past the window.
    block_scan(f);
}

void LineScan(LongFields& f) {
    constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();
    next_field(f.Addrbuf_t, AddrbufTSize, ' ');
    next_field(f.Code, CodeSize, ' ');
    f.Symbol = take_field(whole, ' ');
    f.Direct = take_field(whole, '/');
    f.File = take_field(whole, ':');
    next_field(f.Line, LineSize, ' ');
}

}  // namespace nmtonoi
