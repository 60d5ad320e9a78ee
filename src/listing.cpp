// The conversion of one listing line. Nothing here reports bad input: a
// missing field is empty, a long one is cut, and a line that matches no rule
// writes nothing.
#include "listing.h"

#include <cstring>

#include "fastbytes.h"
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

void LineNumber(const Fields& f, RunState& st) {
    if (!f.Line[0])
        return;
    // The usual number has at most 8 digits and nothing before or after
    // them, and is read in one go; anything else the way atoi reads it.
    std::uint32_t value;
    st.cLine = fast::read_digits8(f.Line, value) ? static_cast<std::uint16_t>(value) : atoi16(f.Line);
}

void AddressText(Fields& f) {
    // The whole buffer, terminator and all, fits after the "0x".
    static_assert(sizeof f.Addrbuf == 2 + sizeof f.Addrbuf_t);
    // The first 16 bytes in one piece, as the command builder loads them.
    fast::prefix16(f.Addrbuf, '0', 'x', f.Addrbuf_t);
    std::memcpy(f.Addrbuf + 16, f.Addrbuf_t + 14, sizeof f.Addrbuf - 16);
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

// Builds command lines in place in the output buffer. The fields hold no
// LF (the scan stops at one), so each line is written as it will stand.
struct Command {
    unsigned char* p;
    void add(const unsigned char* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    }
    // The text in a field buffer. What the copy writes past the text is
    // overwritten by what follows, or left in the slack of the room taken.
    template <std::size_t Size>
    void add(const unsigned char (&s)[Size]) {
        p += fast::copy_text(p, s);
    }
    template <std::size_t N>
    void add(const char (&s)[N]) {
        add(reinterpret_cast<const unsigned char*>(s), N - 1);
    }
    void end_line() { p = text_end_line(p); }
};

// The longest pair of commands, FUNCTION and DEF with a full Symbol and
// Addrbuf: their words, their line ends, and the slack of a field copy.
constexpr std::size_t CommandRoom = 2 * (SymbolSize + AddrbufSize) + 32 + 2 * sizeof LineEnd + 16;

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
        c.end_line();
        break;
    case 'T':
        c.add("FUNCTION ");
        c.add(f.Symbol);
        c.add(" C:");
        c.add(f.Addrbuf);
        c.end_line();
        c.add("DEF ");
        c.add(f.Symbol);
        c.add(" ");
        c.add(f.Addrbuf);
        c.add(" %code");
        c.end_line();
        break;
    default:
        c.add("LINE ");
        c.add(f.Line);
        c.add(". C:");
        c.add(f.Addrbuf);
        c.end_line();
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
