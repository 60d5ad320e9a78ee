// The byte tricks of the per-line path, each a small named primitive: bit
// masks of a 64-byte block, field copies in whole blocks, eight digits read
// at once, a line copied while its LF is found. Each trick in namespace
// sse2 has a twin of the same name in namespace plain that does the same a
// byte at a time: the plain twin, with the comment on what both do, is the
// definition, and the tests hold each trick to its twin.
//
// The rest of the program calls the primitives through `fast`, which names
// the SSE2 tricks where the processor has them and the build wants them
// (the CMake option NMTONOI_SIMD, on by default), and the plain twins
// otherwise, as on an ARM host. This header is the one place that knows
// about an instruction set.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Compiled without the build's choice: the tricks where there are some.
#if !defined(NMTONOI_SIMD)
#define NMTONOI_SIMD 1
#endif
#if NMTONOI_SIMD && defined(__SSE2__)
#define NMTONOI_SSE2_TWINS 1
#include <emmintrin.h>
#endif

namespace nmtonoi {

namespace plain {

// Whether match64 compares whole blocks at once. Byte by byte, the masks
// of a line cost more than a plain scan of it.
inline constexpr bool BlockMasks = false;

// A bit for each of the 64 bytes at p, bit i for p[i], set where the byte
// is a or b.
inline std::uint64_t match64(const unsigned char* p, unsigned char a, unsigned char b) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 64; ++i)
        if (p[i] == a || p[i] == b)
            mask |= std::uint64_t{1} << i;
    return mask;
}

// Writes the 16 bytes at dst: the first n (n <= 16) from src, zeros after
// them, so that a text of fewer than 16 characters goes in with its
// terminator. Reads 16 bytes at src.
inline void copy16_masked(unsigned char* dst, const unsigned char* src, std::size_t n) {
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, 16 - n);
}

// Where the 16 bytes at s begin with 1 to 8 decimal digits, their value;
// false for any other text.
inline bool read_digits8(const unsigned char* s, std::uint32_t& value) {
    std::uint32_t v = 0;
    std::size_t k = 0;
    for (; k < 9 && s[k] >= '0' && s[k] <= '9'; ++k)
        v = v * 10 + (s[k] - '0');
    if (k == 0 || k > 8)
        return false;
    value = v;
    return true;
}

// Writes the 16 bytes at dst: a, b and the first 14 bytes of src.
inline void prefix16(unsigned char* dst, unsigned char a, unsigned char b, const unsigned char* src) {
    dst[0] = a;
    dst[1] = b;
    std::memcpy(dst + 2, src, 14);
}

// Copies the text in a buffer of Size bytes, which holds its terminator,
// to dst without the terminator, and returns its length. May write up to
// 16 bytes past the text at dst; reads nothing past the buffer.
template <std::size_t Size>
std::size_t copy_text(unsigned char* dst, const unsigned char (&s)[Size]) {
    std::size_t i = 0;
    for (; s[i]; ++i)
        dst[i] = s[i];
    return i;
}

// Copies the line at src, up to and with the first LF among its first
// limit bytes, and a terminator after it, into the size bytes at dst
// (limit < size). Returns the bytes copied with the LF; 0 when none of the
// limit bytes is an LF, and then dst may have changed. Reads at most size
// bytes at src.
inline std::size_t copy_line(unsigned char* dst, std::size_t size, const unsigned char* src, std::size_t limit) {
    (void)size;
    auto* lf = static_cast<const unsigned char*>(std::memchr(src, '\n', limit));
    if (!lf)
        return 0;
    auto n = static_cast<std::size_t>(lf - src) + 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return n;
}

// The index of the first of the n bytes at p that is a or b; n when none
// is. Reads nothing past the n bytes.
inline std::size_t find_either(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b) {
    // The C library's search is fast everywhere; the second looks only
    // as far as the first found.
    if (auto* hit = static_cast<const unsigned char*>(std::memchr(p, a, n)))
        n = static_cast<std::size_t>(hit - p);
    auto* hit = static_cast<const unsigned char*>(std::memchr(p, b, n));
    return hit ? static_cast<std::size_t>(hit - p) : n;
}

// The index of the first byte c among the n bytes at p; n when there is
// none. May read up to 63 bytes past the n bytes.
inline std::size_t find_byte(const unsigned char* p, std::size_t n, unsigned char c) {
    auto* hit = static_cast<const unsigned char*>(std::memchr(p, c, n));
    return hit ? static_cast<std::size_t>(hit - p) : n;
}

// The index of the first of the n bytes at p that is LF, CR or 0x1A: the
// end of a line that needs none of the text rules, or the first byte that
// does need them. n when there is none. May read up to 63 bytes past the
// n bytes.
inline std::size_t find_line_end(const unsigned char* p, std::size_t n) {
    // The C library's searches: the LF first, then the other two before it.
    std::size_t lf = find_byte(p, n, '\n');
    return find_either(p, lf, '\r', 0x1A);
}

// Asks for the bytes at p to be brought near ahead of their use: a hint,
// which does nothing the program can see, even at an address it may not
// read. Plainly, nothing.
inline void prefetch(const unsigned char* p) {
    (void)p;
}

// The number of bytes at p before the first that is NUL, LF, a or b, but
// at most room. May read up to 15 bytes past the byte it stops at.
inline std::size_t field_length(const unsigned char* p, std::size_t room, unsigned char a, unsigned char b) {
    std::size_t n = 0;
    while (n < room && p[n] != 0 && p[n] != '\n' && p[n] != a && p[n] != b)
        ++n;
    return n;
}

// Copies n bytes from src and a NUL after them to dst, which holds at
// least 16 and at least n + 1 bytes; may write all of those and read up to
// 16 bytes at src.
inline void copy_field(unsigned char* dst, const unsigned char* src, std::size_t n) {
    // A loop, not a call: most fields are a few bytes.
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
    dst[n] = 0;
}

// Whether the n bytes at a and at b are the same. May read up to 16 bytes
// at each, however small n is.
inline bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Whether the text at s, which ends at or before s[16], is 1 to 16
// hexadecimal digits. Reads the 16 bytes at s.
inline bool hex_digits16(const unsigned char* s) {
    std::size_t i = 0;
    for (; i < 16 && s[i]; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f') || (s[i] >= 'A' && s[i] <= 'F')))
            return false;
    return i > 0;
}

}  // namespace plain

#ifdef NMTONOI_SSE2_TWINS

namespace sse2 {

inline constexpr bool BlockMasks = true;

inline __m128i load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store16(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A bit for each byte of v that is a or b.
inline unsigned match16(__m128i v, unsigned char a, unsigned char b) {
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a))),
                               _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Four 16-byte compares; the loads are shared by the compiler between the
// masks of one block.
[[gnu::always_inline]] inline std::uint64_t match64(const unsigned char* p, unsigned char a, unsigned char b) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 4; ++i)
        mask |= std::uint64_t{match16(load16(p + 16 * i), a, b)} << (16 * i);
    return mask;
}

// One store, so that a 16-byte load of the text that follows need not
// wait for several smaller ones.
[[gnu::always_inline]] inline void copy16_masked(unsigned char* dst, const unsigned char* src, std::size_t n) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), index);
    store16(dst, _mm_and_si128(load16(src), keep));
}

// The digits found by one compare, their value by adding pairs, fours and
// eights in one 64-bit word: a digit loop would end on a branch taken
// after three digits on one line and four on the next.
[[gnu::always_inline]] inline bool read_digits8(const unsigned char* s, std::uint32_t& value) {
    static_assert(std::endian::native == std::endian::little, "the first digit in the lowest byte");
    __m128i digits = _mm_sub_epi8(load16(s), _mm_set1_epi8('0'));
    __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    auto k = static_cast<unsigned>(std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(is_digit))));
    if (k == 0 || k > 8)
        return false;
    // The k digits to the top of the word, the first in its lowest byte,
    // zeros below them. A borrow from a byte after the digits only reaches
    // the bytes that the shift drops.
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    v = (v - 0x3030303030303030u) << (8 * (8 - k));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
    value = static_cast<std::uint32_t>(v);
    return true;
}

[[gnu::always_inline]] inline void prefix16(unsigned char* dst, unsigned char a, unsigned char b,
                                            const unsigned char* src) {
    __m128i head = _mm_setr_epi8(static_cast<char>(a), static_cast<char>(b), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    store16(dst, _mm_or_si128(_mm_slli_si128(load16(src), 2), head));
}

// Whole 16-byte blocks up to the one that holds the terminator, then the
// bytes of the buffer that fill no block, one at a time.
template <std::size_t Size>
[[gnu::always_inline]] inline std::size_t copy_text(unsigned char* dst, const unsigned char (&s)[Size]) {
    std::size_t i = 0;
    for (; i + 16 <= Size; i += 16) {
        __m128i v = load16(s + i);
        store16(dst + i, v);
        if (unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))))
            return i + static_cast<std::size_t>(std::countr_zero(nul));
    }
    for (; s[i]; ++i)
        dst[i] = s[i];
    return i;
}

// The LF found and the line copied in the same pass of 16-byte blocks,
// the terminator folded into the last: a reader that loads the line in
// 16-byte blocks then finds each in one store. The few bytes after the
// last whole block that fits in dst go the plain way.
inline std::size_t copy_line(unsigned char* dst, std::size_t size, const unsigned char* src, std::size_t limit) {
    const __m128i lf = _mm_set1_epi8('\n');
    std::size_t at = 0;
    for (; at + 16 <= size && at < limit; at += 16) {
        __m128i v = load16(src + at);
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        if (hits) {
            std::size_t used = at + static_cast<std::size_t>(std::countr_zero(hits)) + 1;
            if (used > limit)
                return 0;
            copy16_masked(dst + at, src + at, used - at);
            if (used == at + 16) {  // the terminator starts a block of its own
                if (at + 32 <= size)
                    store16(dst + used, _mm_setzero_si128());
                else
                    dst[used] = 0;  // used <= limit < size
            }
            return used;
        }
        store16(dst + at, v);
    }
    if (at >= limit)
        return 0;
    std::size_t k = plain::copy_line(dst + at, size - at, src + at, limit - at);
    return k ? at + k : 0;
}

// Four blocks of 16 bytes to one test, since the bytes sought are rare;
// then block by block, and the bytes after the last whole block the plain
// way, so that nothing past the n bytes is read.
inline std::size_t find_either(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b) {
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    auto hit = [&](std::size_t at) {
        __m128i v = load16(p + at);
        return _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb));
    };
    std::size_t i = 0;
    while (i + 64 <= n &&
           !_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(hit(i), hit(i + 16)), _mm_or_si128(hit(i + 32), hit(i + 48)))))
        i += 64;
    for (; i + 16 <= n; i += 16)
        if (auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit(i))))
            return i + static_cast<std::size_t>(std::countr_zero(hits));
    return i + plain::find_either(p + i, n - i, a, b);
}

// A line's end is most often within its first 64 bytes: one mask of them
// finds it without a call.
[[gnu::always_inline]] inline std::size_t find_byte(const unsigned char* p, std::size_t n, unsigned char c) {
    for (std::size_t i = 0; i < n; i += 64)
        if (std::uint64_t hits = match64(p + i, c, c)) {
            std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
            return at < n ? at : n;
        }
    return n;
}

// Like find_byte, with the two bytes that call for the text rules in the
// same masks. LF (0x0A) and 0x1A differ only in bit 4, so one compare of
// the bytes with that bit set finds both.
[[gnu::always_inline]] inline std::size_t find_line_end(const unsigned char* p, std::size_t n) {
    static_assert(('\n' | 0x10) == 0x1A);
    for (std::size_t i = 0; i < n; i += 64) {
        std::uint64_t hits = 0;
        for (unsigned k = 0; k < 4; ++k) {
            __m128i v = load16(p + i + 16 * k);
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x1A)),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            hits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << (16 * k);
        }
        if (hits) {
            std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
            return at < n ? at : n;
        }
    }
    return n;
}

// The processor's own hint, which never faults.
[[gnu::always_inline]] inline void prefetch(const unsigned char* p) {
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

// 16 bytes to a compare, four values to a block.
[[gnu::always_inline]] inline std::size_t field_length(const unsigned char* p, std::size_t room, unsigned char a,
                                                       unsigned char b) {
    const __m128i zero = _mm_setzero_si128(), lf = _mm_set1_epi8('\n');
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    for (std::size_t i = 0; i < room; i += 16) {
        __m128i v = load16(p + i);
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, lf)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
            std::size_t n = i + static_cast<std::size_t>(std::countr_zero(bits));
            return n < room ? n : room;
        }
    }
    return room;
}

// Whole blocks, the last one ending where the text ends, overlapping the
// one before: no loop over a remainder, and no call.
[[gnu::always_inline]] inline void copy_field(unsigned char* dst, const unsigned char* src, std::size_t n) {
    if (n < 16) {
        copy16_masked(dst, src, n);
        return;
    }
    for (std::size_t i = 0; i + 16 < n; i += 16)
        store16(dst + i, load16(src + i));
    store16(dst + n - 16, load16(src + n - 16));
    dst[n] = 0;
}

// Block by block, the last one ending with the bytes, overlapping the one
// before; fewer than 16 bytes in one block, of which only their bits count.
[[gnu::always_inline]] inline bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
    auto differ = [&](std::size_t at) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a + at), load16(b + at)))) ^ 0xFFFFu;
    };
    if (n < 16)
        return (differ(0) & ((1u << n) - 1)) == 0;
    for (std::size_t i = 0; i + 16 < n; i += 16)
        if (differ(i))
            return false;
    return differ(n - 16) == 0;
}

// Digits by one unsigned compare of c - '0', letters of either case by one
// of (c | 0x20) - 'a'; the text's bits are those below its first NUL.
[[gnu::always_inline]] inline bool hex_digits16(const unsigned char* s) {
    __m128i v = load16(s);
    __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    auto hex = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
    auto nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    unsigned text = (nul | 0x10000u) & (0u - (nul | 0x10000u));  // the first NUL, or bit 16
    text -= 1;                                                   // the bits below it
    return text != 0 && (hex & text) == text;
}

}  // namespace sse2

namespace fast = sse2;

#else

namespace fast = plain;

#endif

}  // namespace nmtonoi
