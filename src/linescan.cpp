// The line scan: a listing line cut into its six fields by GetNextPars.
//
// GetNextPars looks at one byte at a time. Listings run to millions of
// lines, so LineScan finds the same fields from bit masks of the line's
// separators where the processor has 16-byte compares. Most lines end
// within the 64 bytes the masks cover, and then no field needs a bounds
// check; a longer one mostly ends within 64 bytes of where its location
// begins. Otherwise each field is taken from the masks where it lies
// within them, and by GetNextPars itself where it does not. All give the
// same fields.
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "listing.h"

namespace nmtonoi {

namespace {

[[gnu::always_inline]] inline bool is_separator(unsigned char c, unsigned char pcar) {
    return c == pcar || (pcar == ' ' && c == '\t');
}

// GetNextPars itself; inlined where the separator is a constant.
[[gnu::always_inline]] inline unsigned char next_field(unsigned char* optr, std::uint16_t bufsize,
                                                       unsigned char pcar) {
    // A local cursor: stores through optr could otherwise be taken to
    // change iptr itself, and it would be read again for every byte.
    const unsigned char* p = iptr;
    // Separators ahead of the field are skipped, any number of them.
    while (is_separator(*p, pcar))
        ++p;
    // At most bufsize - 1 characters fit. A character that does not fit
    // stays where the next field begins with it.
    std::size_t room = bufsize - 1u;
    std::size_t n = 0;
    while (n < room) {
        unsigned char c = p[n];
        if (c == 0 || c == '\n' || is_separator(c, pcar))
            break;
        optr[n] = c;
        ++n;
    }
    optr[n] = 0;
    // Exactly one separator after the field goes with it; NUL and LF stay.
    p += n;
    if (n > 0 && is_separator(*p, pcar))
        ++p;
    iptr = const_cast<unsigned char*>(p);
    return n > 0;
}

#ifdef __SSE2__

constexpr std::size_t WindowBytes = 64;

// Which of 64 bytes of the line, from base on, end fields: a bit a byte.
struct Window {
    const unsigned char* base;
    bool valid;
    std::uint64_t ends;     // NUL or LF
    std::uint64_t blanks;   // blank or TAB
    std::uint64_t slashes;
    std::uint64_t colons;
};

// A bit for each of the 16 bytes of v that equals a or b.
std::uint64_t bits(__m128i v, char a, char b) {
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), _mm_cmpeq_epi8(v, _mm_set1_epi8(b)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));  // 16 bits at most
}

// Not valid when fewer than 64 bytes of srbuf are left from p.
[[gnu::always_inline]] inline void load_window(Window& w, const unsigned char* p) {
    w.base = p;
    w.valid = p >= srbuf && srbuf + SrbufSize - p >= static_cast<std::ptrdiff_t>(WindowBytes);
    if (!w.valid)
        return;
    std::uint64_t ends = 0, blanks = 0, slashes = 0, colons = 0;
    for (unsigned i = 0; i < WindowBytes / 16; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        unsigned shift = 16 * i;
        ends |= bits(v, 0, '\n') << shift;
        blanks |= bits(v, ' ', '\t') << shift;
        slashes |= bits(v, '/', '/') << shift;
        colons |= bits(v, ':', ':') << shift;
    }
    w.ends = ends;
    w.blanks = blanks;
    w.slashes = slashes;
    w.colons = colons;
}

// The index of the lowest bit set, for a mask known to have one: the
// compiler need not then make a case of an empty mask.
[[gnu::always_inline]] inline std::size_t first_bit(std::uint64_t mask) {
    if (mask == 0)
        __builtin_unreachable();
    return static_cast<std::size_t>(std::countr_zero(mask));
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

// Copies a field of n bytes. Where the buffer and srbuf have the room, a
// fixed 16 or 32 bytes go at once; what lands after the terminator is of
// no account.
[[gnu::always_inline]] inline void copy_field(unsigned char* optr, std::size_t bufsize, const unsigned char* src,
                                              std::size_t n) {
    std::ptrdiff_t readable = srbuf + SrbufSize - src;
    if (n < 16 && bufsize >= 16 && readable >= 16)
        std::memcpy(optr, src, 16);
    else if (n < 32 && bufsize >= 32 && readable >= 32)
        std::memcpy(optr, src, 32);
    else if (n == 1)
        optr[0] = src[0];
    else
        std::memcpy(optr, src, n);
    optr[n] = 0;
}

// Takes one field as GetNextPars would, from the window's masks, moving
// off past it. False, with nothing changed, when the answer depends on
// bytes past the window. Each field's start waits on the end of the one
// before, so the usual line (no separators to skip, fields that fit, one
// separator after each) takes the shortest way, and the rest goes by
// branches the processor guesses right.
template <unsigned char Pcar>
[[gnu::always_inline]] inline bool window_field(const Window& w, std::size_t& off, unsigned char* optr,
                                                std::uint16_t bufsize) {
    std::uint64_t seps = separators<Pcar>(w);
    std::size_t at = off;
    if (at >= WindowBytes) [[unlikely]]
        return false;
    if ((seps >> at) & 1) [[unlikely]] {
        at += static_cast<std::size_t>(std::countr_zero(~(seps >> at)));
        if (at >= WindowBytes)
            return false;
    }
    std::size_t room = bufsize - 1u;
    std::size_t n = static_cast<std::size_t>(std::countr_zero((seps | w.ends) >> at));  // 64: none
    if (n > room) [[unlikely]]
        n = room;  // cut; the rest stays for the next field
    std::size_t end = at + n;
    // The byte after the field decides whether a separator goes with it.
    if (end >= WindowBytes) [[unlikely]]
        return false;
    copy_field(optr, bufsize, w.base + at, n);
    if (n > 0 && ((seps >> end) & 1)) [[likely]]
        off = end + 1;
    else
        off = end;
    return true;
}

// Copies a field of n characters, n < 16, as one 16-byte block with the
// bytes from n on cleared: the terminator goes in with the characters, and
// a 16-byte load of the field need not wait for a store of it.
[[gnu::always_inline]] inline void copy_masked(unsigned char* optr, const unsigned char* src, std::size_t n) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), index);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(optr), _mm_and_si128(v, keep));
}

// Copies a field of n characters, n <= 16, into a buffer of 17 bytes: a
// 64-bit address of 16 digits needs its terminator stored apart.
[[gnu::always_inline]] inline void copy_short(unsigned char* optr, const unsigned char* src, std::size_t n) {
    if (n < 16) {
        copy_masked(optr, src, n);
    } else {
        std::memcpy(optr, src, 16);
        optr[16] = 0;
    }
}

// Copies a field of n characters, n < 64, into a buffer of 64 bytes or
// more, in one of two fixed sizes, and ends it.
[[gnu::always_inline]] inline void copy_long(unsigned char* optr, const unsigned char* src, std::size_t n) {
    if (n < 32)
        std::memcpy(optr, src, 32);
    else
        std::memcpy(optr, src, WindowBytes);
    optr[n] = 0;
}

// Takes one field as GetNextPars would, for a line that ends within the
// window, at bit `last`, with 64 more bytes of srbuf after the window. No
// field then reaches past the line end, and no copy past srbuf, so only
// the field's room needs a check.
template <unsigned char Pcar, std::size_t Size>
[[gnu::always_inline]] inline void bounded_field(const Window& w, std::size_t last, std::size_t& off,
                                                 unsigned char (&optr)[Size]) {
    std::uint64_t seps = separators<Pcar>(w);
    std::size_t at = off;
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
    // Fixed-size copies; what lands after the terminator is of no account.
    const unsigned char* src = w.base + at;
    if constexpr (Size == 2) {
        optr[0] = src[0];
        optr[n] = 0;
    } else if constexpr (Size == 16) {
        copy_masked(optr, src, n);
    } else if constexpr (Size == 17) {
        copy_short(optr, src, n);
    } else {
        static_assert(Size >= WindowBytes);
        copy_long(optr, src, n);
    }
}

// The first three fields of the usual line at once: an address of 1 to 15
// characters, a one-letter type and a symbol, each ended by one blank or
// TAB, all within the window. `last` is the bit of the line end, or 64
// for a line that runs past the window, and srbuf holds 64 more bytes
// after the window. The three ends are the first three stops of one mask,
// found without waiting on each other, where field by field each would
// wait on the one before. False, with nothing changed, for a line of any
// other shape.
[[gnu::always_inline]] inline bool usual_start(const Window& w, std::size_t last, std::size_t& off, Fields& f) {
    std::uint64_t line_end = last < WindowBytes ? std::uint64_t{1} << last : 0;
    std::uint64_t stops = (w.blanks & (line_end - 1)) | line_end;
    std::uint64_t after1 = stops & (stops - 1);
    std::uint64_t after2 = after1 & (after1 - 1);
    auto p1 = static_cast<std::size_t>(std::countr_zero(stops));  // 64: none
    auto p2 = static_cast<std::size_t>(std::countr_zero(after1));
    auto p3 = static_cast<std::size_t>(std::countr_zero(after2));
    if (p1 == 0 || p1 > AddrbufTSize - 1u || p2 != p1 + 2 || p2 >= last || p3 < p2 + 2 || p3 > last ||
        p3 >= WindowBytes)
        return false;
    copy_short(f.Addrbuf_t, w.base, p1);
    f.Code[0] = w.base[p1 + 1];
    f.Code[1] = 0;
    static_assert(SymbolSize >= WindowBytes);
    copy_long(f.Symbol, w.base + p2 + 1, p3 - p2 - 1);
    off = p3 + (p3 < last);
    return true;
}

template <unsigned char Pcar>
[[gnu::noinline]] void slow_field(Window& w, std::size_t& off, unsigned char* optr, std::uint16_t bufsize) {
    if (w.valid)
        iptr = const_cast<unsigned char*>(w.base + off);
    load_window(w, iptr);
    off = 0;
    if (w.valid && window_field<Pcar>(w, off, optr, bufsize))
        return;
    next_field(optr, bufsize, Pcar);
    load_window(w, iptr);
}

// One field of LineScan: from the window where it can, else from a new
// window where the field begins, else byte by byte.
template <unsigned char Pcar>
[[gnu::always_inline]] inline void scan_field(Window& w, std::size_t& off, unsigned char* optr,
                                              std::uint16_t bufsize) {
    if (w.valid && window_field<Pcar>(w, off, optr, bufsize))
        return;
    slow_field<Pcar>(w, off, optr, bufsize);
}

#endif

}  // namespace

unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar) {
    return next_field(optr, bufsize, pcar);
}

void LineScan(Fields& f) {
#ifdef __SSE2__
    Window w;
    load_window(w, iptr);
    std::size_t off = 0;
    bool roomy = w.valid && srbuf + SrbufSize - iptr >= static_cast<std::ptrdiff_t>(2 * WindowBytes);
    if (roomy && w.ends) [[likely]] {
        std::size_t last = first_bit(w.ends);
        if (!usual_start(w, last, off, f)) {
            bounded_field<' '>(w, last, off, f.Addrbuf_t);
            bounded_field<' '>(w, last, off, f.Code);
            bounded_field<' '>(w, last, off, f.Symbol);
        }
        bounded_field<'/'>(w, last, off, f.Direct);
        bounded_field<':'>(w, last, off, f.File);
        bounded_field<' '>(w, last, off, f.Line);
        iptr += off;
        return;
    }
    // A longer line: its usual start from this window, the rest from one
    // that begins where the location does, which mostly holds the line end.
    if (roomy && usual_start(w, WindowBytes, off, f)) {
        Window rest;
        load_window(rest, w.base + off);
        if (rest.valid && rest.ends && srbuf + SrbufSize - rest.base >= static_cast<std::ptrdiff_t>(2 * WindowBytes)) {
            std::size_t last = first_bit(rest.ends);
            std::size_t at = 0;
            bounded_field<'/'>(rest, last, at, f.Direct);
            bounded_field<':'>(rest, last, at, f.File);
            bounded_field<' '>(rest, last, at, f.Line);
            iptr = const_cast<unsigned char*>(rest.base + at);
            return;
        }
    } else {
        scan_field<' '>(w, off, f.Addrbuf_t, AddrbufTSize);
        scan_field<' '>(w, off, f.Code, CodeSize);
        scan_field<' '>(w, off, f.Symbol, SymbolSize);
    }
    scan_field<'/'>(w, off, f.Direct, DirectSize);
    scan_field<':'>(w, off, f.File, FileSize);
    scan_field<' '>(w, off, f.Line, LineSize);
    if (w.valid)
        iptr = const_cast<unsigned char*>(w.base + off);
#else
    next_field(f.Addrbuf_t, AddrbufTSize, ' ');
    next_field(f.Code, CodeSize, ' ');
    next_field(f.Symbol, SymbolSize, ' ');
    next_field(f.Direct, DirectSize, '/');
    next_field(f.File, FileSize, ':');
    next_field(f.Line, LineSize, ' ');
#endif
}

}  // namespace nmtonoi
