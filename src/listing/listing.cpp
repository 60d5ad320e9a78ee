// The conversion of one listing line. Nothing here reports bad input: a
// missing field is empty, a long one is cut, and a line that matches no rule
// writes nothing.
#include "listing/listing.h"

#include <cstring>

#include "shared/commands.h"
#include "shared/fastbytes.h"
#include "shared/path.h"

namespace nmtonoi {

unsigned char srbuf[SrbufSize];
unsigned char* iptr = srbuf;

namespace {

std::size_t length(const unsigned char* s) {
    return std::strlen(reinterpret_cast<const char*>(s));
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
    Command c{text_space(fout, TempSize + CommandWords)};
    if (c.p) {
        FileCommand(c, std::string_view(reinterpret_cast<const char*>(path), length(path)));
        text_commit(fout, c.p);
    }
    std::memcpy(st.cFile, f.File, n + 1);
    // A line of another file is no repeat of the last one written, even
    // with the same number.
    st.sLine = 0;
}

namespace {

// The longest pair of commands, FUNCTION and DEF with a full Symbol and
// Addrbuf.
constexpr std::size_t CommandRoom = 2 * (SymbolSize + AddrbufSize) + CommandWords;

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
        DefCommand(c, f.Symbol, f.Addrbuf);
        break;
    case 'T':
        FunctionCommand(c, f.Symbol, f.Addrbuf);
        break;
    default:
        LineCommand(c, f.Line, f.Addrbuf);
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
