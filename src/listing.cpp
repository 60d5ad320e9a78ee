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

namespace {

// Whether c ends a field that pcar separates: NUL and LF end every field.
[[gnu::always_inline]] inline bool is_separator(unsigned char c, unsigned char pcar) {
    return c == pcar || (pcar == ' ' && c == '\t');
}

[[gnu::always_inline]] inline bool ends_field(unsigned char c, unsigned char pcar) {
    return c == 0 || c == '\n' || is_separator(c, pcar);
}

// GetNextPars itself. Inlined where the separator is a constant, the tests
// above fold to a few compares; that matters on listings of millions of
// lines.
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
    unsigned char c;
    while (n < room && !ends_field(c = p[n], pcar)) {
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

}  // namespace

unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar) {
    return next_field(optr, bufsize, pcar);
}

void LineScan(Fields& f) {
    next_field(f.Addrbuf_t, AddrbufTSize, ' ');
    next_field(f.Code, CodeSize, ' ');
    next_field(f.Symbol, SymbolSize, ' ');
    next_field(f.Direct, DirectSize, '/');
    next_field(f.File, FileSize, ':');
    next_field(f.Line, LineSize, ' ');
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
    unsigned char* d = f.Addrbuf + 2;
    const unsigned char* s = f.Addrbuf_t;
    while ((*d++ = *s++) != 0) {
    }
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

namespace {

// Builds a command in the output buffer. The fields hold no LF (the scan
// stops at one), so the line end can go in already as CR LF.
struct Command {
    unsigned char* p;
    void add(const unsigned char* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    }
    // Fields are a few bytes long: a plain loop beats a call to strlen and
    // another to memcpy.
    void add(const unsigned char* s) {
        while (*s)
            *p++ = *s++;
    }
    template <std::size_t N>
    void add(const char (&s)[N]) {
        add(reinterpret_cast<const unsigned char*>(s), N - 1);
    }
};

// The longest command: FUNCTION and DEF with a full Symbol and Addrbuf.
constexpr std::size_t CommandRoom = 2 * (SymbolSize + AddrbufSize) + 32;

}  // namespace

void RecordStep(const Fields& f, RunState& st) {
    char type = static_cast<char>(f.Code[0]);
    if (type == 'T' || type == 't' ? !f.Line[0] : type != 'B')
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
