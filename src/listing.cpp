// The conversion of one listing line. Nothing here reports bad input: a
// missing field is empty, a long one is cut, and a line that matches no rule
// writes nothing.
#include "listing.h"

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "path.h"

namespace nmtonoi {

unsigned char srbuf[SrbufSize];
unsigned char* iptr = srbuf;
TextFile fin;
TextFile fout;

namespace {

std::size_t length(const unsigned char* s) {
    return std::strlen(reinterpret_cast<const char*>(s));
}

void put(const char* s, std::size_t n) {
    text_write(fout, reinterpret_cast<const unsigned char*>(s), n);
}

void put(const unsigned char* s) {
    text_write(fout, s, length(s));
}

template <std::size_t N>
void put(const char (&s)[N]) {
    put(s, N - 1);
}

}  // namespace

std::uint16_t atoi16(const unsigned char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    // Unsigned arithmetic wraps, which is exactly the reduction modulo 65536.
    std::uint16_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        value = static_cast<std::uint16_t>(value * 10u + (*s - '0'));
    return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

namespace {

#if defined(__SSE2__) && defined(__x86_64__)
// The usual line number, 1 to 8 digits from the start of the field, all at
// once: the digit loop's end would otherwise be a branch taken after three
// digits on one line and four on the next. Returns false for any other
// text, which then goes through atoi16.
bool plain_number(const unsigned char (&text)[LineSize], std::uint16_t& value) {
    __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), _mm_set1_epi8('0'));
    __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    auto k = static_cast<unsigned>(std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(is_digit))));
    if (k == 0 || k > 8)
        return false;
    // The k digits to the top of a 64-bit word, the first in its lowest
    // byte, with zeros below them; then pairs, fours and all eight summed.
    auto v = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits)) << (8 * (8 - k));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
    value = static_cast<std::uint16_t>(v);
    return true;
}
#else
bool plain_number(const unsigned char (&)[LineSize], std::uint16_t&) {
    return false;
}
#endif

}  // namespace

void LineNumber(const Fields& f, RunState& st) {
    if (f.Line[0] && !plain_number(f.Line, st.cLine))
        st.cLine = atoi16(f.Line);
}

void AddressText(Fields& f) {
    // The whole buffer, terminator and all, fits after the "0x".
    static_assert(sizeof f.Addrbuf == 2 + sizeof f.Addrbuf_t);
#ifdef __SSE2__
    // The first 16 bytes in one store, as the command builder loads them.
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.Addrbuf_t));
    __m128i prefix = _mm_setr_epi8('0', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    __m128i head = _mm_or_si128(_mm_slli_si128(t, 2), prefix);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.Addrbuf), head);
    f.Addrbuf[16] = f.Addrbuf_t[14];
    f.Addrbuf[17] = f.Addrbuf_t[15];
    f.Addrbuf[18] = f.Addrbuf_t[16];
#else
    f.Addrbuf[0] = '0';
    f.Addrbuf[1] = 'x';
    std::memcpy(f.Addrbuf + 2, f.Addrbuf_t, sizeof f.Addrbuf_t);
#endif
}

void SourceFileStep(const Fields& f, RunState& st) {
    if (!f.File[0] || std::strcmp(reinterpret_cast<const char*>(f.File),
                                  reinterpret_cast<const char*>(st.cFile)) == 0)
        return;
    unsigned char Temp1[TempSize];
    unsigned char Temp2[TempSize];
    std::size_t d = length(f.Direct);
    std::size_t n = length(f.File);
    std::memcpy(Temp1, f.Direct, d);
    Temp1[d] = '/';
    std::memcpy(Temp1 + d + 1, f.File, n + 1);
    // A path that cannot be resolved is still a file of its own: name it as
    // the listing gives it rather than repeat an older file's full path.
    const unsigned char* path = _fullpath(Temp2, Temp1, FullPathLimit) ? Temp2 : Temp1;
    put("FILE ");
    put(path);
    put("\n");
    std::memcpy(st.cFile, f.File, n + 1);
    // A line of another file is no repeat of the last one written, even
    // with the same number.
    st.sLine = 0;
}

namespace {

// Builds a command in the output buffer. The fields hold no LF (the scan
// stops at one), so the line end can go in already as CR LF.
struct Command {
    unsigned char* p;
    void add(const unsigned char* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    }
    // Appends the text in a field buffer. Where the processor can, 16 bytes
    // go at a time, up to the one that holds the terminator: what lands
    // past the text is overwritten by what follows or left beyond the end,
    // in the slack of the room taken. No read leaves the buffer.
    template <std::size_t Size>
    void add(const unsigned char (&s)[Size]) {
        std::size_t i = 0;
#ifdef __SSE2__
        for (; i + 16 <= Size; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
            if (unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))) {
                p += i + static_cast<std::size_t>(std::countr_zero(nul));
                return;
            }
        }
#endif
        for (; s[i]; ++i)
            p[i] = s[i];
        p += i;
    }
    template <std::size_t N>
    void add(const char (&s)[N]) {
        add(reinterpret_cast<const unsigned char*>(s), N - 1);
    }
};

// The longest command, FUNCTION and DEF with a full Symbol and Addrbuf, and
// the slack for a last 16-byte store.
constexpr std::size_t CommandRoom = 2 * (SymbolSize + AddrbufSize) + 32 + 16;

}  // namespace

namespace {

bool is_address(const unsigned char* s) {
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!((*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'f') || (*s >= 'A' && *s <= 'F')))
            return false;
    return true;
}

}  // namespace

void RecordStep(const Fields& f, RunState& st) {
    char type = static_cast<char>(f.Code[0]);
    if (type == 'T' || type == 't' ? !f.Line[0] : type != 'B')
        return;
    // An undefined symbol has blanks for an address, so its type letter
    // lands where the address belongs: a command would carry "0xU".
    if (!is_address(f.Addrbuf_t))
        return;
    if (type == 't') {
        if (st.cLine == st.sLine)
            return;
        st.sLine = st.cLine;
    }
    Command c{text_space(fout, CommandRoom)};
    if (!c.p)
        return;  // the write failure is on fout, for the driver to report
    switch (type) {
    case 'B':
        c.add("DEF ");
        c.add(f.Symbol);
        c.add(" ");
        c.add(f.Addrbuf);
        c.add("\r\n");
        break;
    case 'T':
        c.add("FUNCTION ");
        c.add(f.Symbol);
        c.add(" C:");
        c.add(f.Addrbuf);
        c.add("\r\nDEF ");
        c.add(f.Symbol);
        c.add(" ");
        c.add(f.Addrbuf);
        c.add(" %code\r\n");
        break;
    default:
        c.add("LINE ");
        c.add(f.Line);
        c.add(". C:");
        c.add(f.Addrbuf);
        c.add("\r\n");
        break;
    }
    text_commit(fout, c.p);
}

void ConvertLine(Fields& f, RunState& st) {
    iptr = srbuf;
    LineScan(f);
    LineNumber(f, st);
    AddressText(f);
    SourceFileStep(f, st);
    RecordStep(f, st);
}

}  // namespace nmtonoi
