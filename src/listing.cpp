// The conversion of one listing line. Nothing here reports bad input: a
// missing field is empty, a long one is cut, and a line that matches no rule
// writes nothing.
#include "listing.h"

#include <cstring>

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

unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar) {
    unsigned char rval = 0;
    for (;;) {
        unsigned char c = *iptr;
        if (c == 0 || c == '\n')
            break;
        if (c == pcar || (c == '\t' && pcar == ' ')) {
            ++iptr;
            if (rval)
                break;  // the separator ended the field and goes with it
            continue;   // separators ahead of the field are skipped
        }
        rval = 1;
        *optr = c;
        // Full: the terminator takes this character's place, and the
        // character stays at iptr for the next field.
        if (--bufsize == 0)
            break;
        ++optr;
        ++iptr;
    }
    *optr = 0;
    return rval;
}

void LineScan(Fields& f) {
    GetNextPars(f.Addrbuf_t, AddrbufTSize, ' ');
    GetNextPars(f.Code, CodeSize, ' ');
    GetNextPars(f.Symbol, SymbolSize, ' ');
    GetNextPars(f.Direct, DirectSize, '/');
    GetNextPars(f.File, FileSize, ':');
    GetNextPars(f.Line, LineSize, ' ');
}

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

void LineNumber(const Fields& f, RunState& st) {
    if (f.Line[0])
        st.cLine = atoi16(f.Line);
}

void AddressText(Fields& f) {
    f.Addrbuf[0] = '0';
    f.Addrbuf[1] = 'x';
    std::memcpy(f.Addrbuf + 2, f.Addrbuf_t, length(f.Addrbuf_t) + 1);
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
}

void RecordStep(const Fields& f, RunState& st) {
    switch (f.Code[0]) {
    case 'B':
        put("DEF ");
        put(f.Symbol);
        put(" ");
        put(f.Addrbuf);
        put("\n");
        break;
    case 'T':
        if (!f.Line[0])
            break;
        put("FUNCTION ");
        put(f.Symbol);
        put(" C:");
        put(f.Addrbuf);
        put("\nDEF ");
        put(f.Symbol);
        put(" ");
        put(f.Addrbuf);
        put(" %code\n");
        break;
    case 't':
        if (!f.Line[0] || st.cLine == st.sLine)
            break;
        st.sLine = st.cLine;
        put("LINE ");
        put(f.Line);
        put(". C:");
        put(f.Addrbuf);
        put("\n");
        break;
    default:
        break;
    }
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
