// The conversion of one listing line. Nothing here reports bad input: a
// missing field is empty, a long one is cut, and a line that matches no rule
// writes nothing.
#include "listing/listing.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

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

namespace {

// LineNumber's body, inline where a line is converted: a call would cost
// as much as the read.
[[gnu::always_inline]] inline void line_number(const unsigned char (&Line)[LineSize], RunState& st) {
    if (!Line[0])
        return;
    // The usual number has at most 8 digits and nothing before or after
    // them, and is read in one go; anything else the way atoi reads it.
    std::uint32_t value;
    st.cLine = fast::read_digits8(Line, value) ? static_cast<std::uint16_t>(value) : atoi16(Line);
}

}  // namespace

void LineNumber(const unsigned char (&Line)[LineSize], RunState& st) {
    line_number(Line, st);
}

void AddressText(unsigned char (&Addrbuf)[AddrbufSize], const unsigned char (&Addrbuf_t)[AddrbufTSize]) {
    // The whole buffer, terminator and all, fits after the "0x".
    static_assert(AddrbufSize == 2 + AddrbufTSize);
    // The first 16 bytes in one piece, as the command builder loads them.
    fast::prefix16(Addrbuf, '0', 'x', Addrbuf_t);
    std::memcpy(Addrbuf + 16, Addrbuf_t + 14, AddrbufSize - 16);
}

namespace {

std::string_view text_view(const unsigned char* s, std::size_t n) {
    return {reinterpret_cast<const char*>(s), n};
}

// The set of known files where a joined path belongs, by its length and
// its last 16 bytes: the paths of one program share their first folders.
std::size_t known_set(std::string_view joined) {
    std::uint64_t last = 0, before = 0;
    std::size_t n = joined.size();
    if (n >= 16) {
        std::memcpy(&last, joined.data() + n - 8, 8);
        std::memcpy(&before, joined.data() + n - 16, 8);
    } else {
        std::memcpy(&last, joined.data(), n < 8 ? n : 8);
        if (n > 8)
            std::memcpy(&before, joined.data() + 8, n - 8);
    }
    std::uint64_t h = (last * 0x9E3779B97F4A7C15u) ^ (before * 0xC2B2AE3D27D4EB4Fu) ^ n;
    static_assert(KnownFileSets == 256);
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15u) >> 56);
}

// The path that a FILE command named for this joined path before, if it is
// known; the other entry of its set is then the one to replace next.
bool known_path(KnownFiles& k, std::size_t set, std::string_view joined, std::string_view& path) {
    if (!k.text)
        return false;
    for (std::size_t e = 2 * set; e < 2 * set + 2; ++e) {
        // Entries and joined paths alike lie in room of KnownPathSize bytes
        // at least, for the compare a block at a time.
        const KnownFileText& t = k.text[e];
        if (k.joined_len[e] == joined.size() &&
            fast::same_bytes(t.joined, reinterpret_cast<const unsigned char*>(joined.data()), joined.size())) {
            path = text_view(t.path, k.path_len[e]);
            k.older[set] = static_cast<std::uint8_t>((e - 2 * set) ^ 1);
            return true;
        }
    }
    return false;
}

// Keeps the path a FILE command names for a joined path, in place of the
// entry of its set used longer ago, and returns the path as kept. Paths
// that do not fit an entry keep nothing, nor does a run before the table
// is taken or without room for it.
std::string_view keep_path(KnownFiles& k, std::size_t set, std::string_view joined, std::string_view path) {
    if (joined.size() >= KnownPathSize || path.size() >= KnownPathSize)
        return path;
    if (!k.text) {
        if (++k.resolved < KnownFilesAfter)
            return path;
        k.text.reset(new (std::nothrow) KnownFileText[2 * KnownFileSets]);
        if (!k.text)
            return path;
    }
    std::size_t e = 2 * set + k.older[set];
    k.older[set] ^= 1;
    KnownFileText& t = k.text[e];
    std::memcpy(t.joined, joined.data(), joined.size());
    k.joined_len[e] = static_cast<std::uint16_t>(joined.size());
    std::memcpy(t.path, path.data(), path.size());
    k.path_len[e] = static_cast<std::uint16_t>(path.size());
    return text_view(t.path, path.size());
}

// Writes the FILE command for the joined path: the full path, or the
// joined path itself where the rule cannot resolve it. A path named before
// is written as it was then, without resolving it again.
void WriteFile(std::string_view joined, RunState& st) {
    std::string_view path;
    // The full path, which path may name until the command is written.
    unsigned char Temp2[TempSize];
    const bool keeps = joined.size() < KnownPathSize;
    const std::size_t set = keeps ? known_set(joined) : 0;
    if (!keeps || !known_path(st.known, set, joined, path)) {
        const unsigned char* full = _fullpath(Temp2, reinterpret_cast<const unsigned char*>(joined.data()),
                                              FullPathLimit);
        path = full ? text_view(Temp2, length(Temp2)) : joined;
        if (keeps)
            path = keep_path(st.known, set, joined, path);
    }
    Command c{text_space(fout, path.size() + CommandWords)};
    if (c.p) {
        FileCommand(c, path);
        text_commit(fout, c.p);
    }
}

std::string_view file_text(const Fields& f) {
    return text_view(f.File, f.FileLen);
}
std::string_view file_text(const LongFields& f) {
    return f.File;
}
// File where the line holds it, for the compare with cFile: the copy in
// File was stored a moment ago, in blocks that a compare reading the last
// 16 bytes would straddle, and such a load waits for the stores to land.
std::string_view file_in_line(const Fields& f) {
    return text_view(f.FileAt, f.FileLen);
}
std::string_view file_in_line(const LongFields& f) {
    return f.File;
}
std::string_view direct_text(const Fields& f) {
    return text_view(f.Direct, f.DirectLen);
}
std::string_view direct_text(const LongFields& f) {
    return f.Direct;
}

// File compared with cFile by length first, then a block at a time: each
// holds 16 bytes at least (File lies in the line, with the pad after it;
// cFile has a block to spare).
[[gnu::always_inline]] inline bool is_cfile(std::string_view file, const RunState& st) {
    return file.size() == st.cFileLen &&
           fast::same_bytes(reinterpret_cast<const unsigned char*>(file.data()), st.cFile.data(), file.size());
}

// Writes the FILE command for a line of a file other than cFile: a step
// of its own, kept out of SourceFile, whose test most lines stop at, so
// that they do not pay for the room it takes.
template <class F>
[[gnu::noinline]] void NewSourceFile(const F& f, std::string_view file, RunState& st) {
    std::string_view direct = direct_text(f);
    std::size_t joined = direct.size() + 1 + file.size();
    // Direct "/" File, with its NUL for the full-path rule: on the stack,
    // unless the line is one of the rare long ones.
    unsigned char Temp1[TempSize];
    std::string long_path;
    unsigned char* t = Temp1;
    if (joined >= TempSize) {
        long_path.resize(joined);
        t = reinterpret_cast<unsigned char*>(long_path.data());
    }
    std::memcpy(t, direct.data(), direct.size());
    t[direct.size()] = '/';
    std::memcpy(t + direct.size() + 1, file.data(), file.size());
    t[joined] = 0;
    WriteFile(text_view(t, joined), st);
    if (st.cFile.size() < file.size() + 16)
        st.cFile.resize(file.size() + 16);
    std::memcpy(st.cFile.data(), file.data(), file.size());
    st.cFileLen = file.size();
    // A line of another file is no repeat of the last one written, even
    // with the same number.
    st.sLine = 0;
}

template <class F>
[[gnu::always_inline]] inline void SourceFile(const F& f, RunState& st) {
    std::string_view file = file_in_line(f);
    if (file.empty() || is_cfile(file, st))
        return;
    NewSourceFile(f, file_text(f), st);
}

}  // namespace

void SourceFileStep(const Fields& f, RunState& st) {
    SourceFile(f, st);
}

void SourceFileStep(const LongFields& f, RunState& st) {
    SourceFile(f, st);
}

namespace {

// The room for the longest pair of commands, FUNCTION and DEF with the
// line's Symbol and a full Addrbuf.
std::size_t command_room(const Fields&) {
    return 2 * (SymbolSize + AddrbufSize) + CommandWords;
}
std::size_t command_room(const LongFields& f) {
    return 2 * (f.Symbol.size() + AddrbufSize) + CommandWords;
}

// 1 to 16 hexadecimal digits, tested as one block.
bool is_address(const unsigned char (&s)[AddrbufTSize]) {
    static_assert(AddrbufTSize == 17, "16 characters and the NUL");
    return fast::hex_digits16(s);
}

template <class F>
void Records(const F& f, RunState& st) {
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
    Command c{text_space(fout, command_room(f))};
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

template <class F>
void Convert(F& f, RunState& st, const unsigned char* line) {
    iptr = const_cast<unsigned char*>(line);
    LineScan(f);
    line_number(f.Line, st);
    AddressText(f.Addrbuf, f.Addrbuf_t);
    SourceFileStep(f, st);
    RecordStep(f, st);
}

}  // namespace

void RecordStep(const Fields& f, RunState& st) {
    Records(f, st);
}

void RecordStep(const LongFields& f, RunState& st) {
    Records(f, st);
}

void ConvertLine(Fields& f, RunState& st, const unsigned char* line, std::size_t n) {
    std::size_t chars = n - (n > 0 && line[n - 1] == '\n');
    if (chars <= ShortLineChars) [[likely]] {
        Convert(f, st, line);
    } else {
        LongFields lf;
        Convert(lf, st, line);
    }
}

}  // namespace nmtonoi
