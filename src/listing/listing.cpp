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
#include "shared/text_writer.h"

namespace nmtonoi {

unsigned char srbuf[SrbufSize];
unsigned char* iptr = srbuf;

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

std::string_view text_view(const unsigned char* s, std::size_t n) {
    return {reinterpret_cast<const char*>(s), n};
}

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::size_t KnownFiles::usual_set(std::string_view joined) {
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
    static_assert(Sets == 256);
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15u) >> 56);
}

bool KnownFiles::find(std::string_view joined, std::string_view& path) {
    if (!text_ || joined.size() >= PathSize)
        return false;
    const std::size_t set = set_(joined) % Sets;
    for (std::size_t e = 2 * set; e < 2 * set + 2; ++e) {
        const Text& t = text_[e];
        if (joined_len_[e] == joined.size() && std::memcmp(t.joined, joined.data(), joined.size()) == 0) {
            path = text_view(t.path, path_len_[e]);
            older_[set] = static_cast<std::uint8_t>((e - 2 * set) ^ 1);
            return true;
        }
    }
    return false;
}

std::string_view KnownFiles::put(std::string_view joined, std::string_view path) {
    if (joined.size() >= PathSize || path.size() >= PathSize)
        return path;
    if (!text_) {
        if (++puts_ < after_)
            return path;
        text_.reset(new (std::nothrow) Text[2 * Sets]);
        if (!text_)
            return path;
    }
    const std::size_t set = set_(joined) % Sets;
    std::size_t e = 2 * set + older_[set];
    older_[set] ^= 1;
    Text& t = text_[e];
    std::memcpy(t.joined, joined.data(), joined.size());
    joined_len_[e] = static_cast<std::uint16_t>(joined.size());
    std::memcpy(t.path, path.data(), path.size());
    path_len_[e] = static_cast<std::uint16_t>(path.size());
    return text_view(t.path, path.size());
}

namespace {

// The line number from Line, when Line is not empty. The usual number has
// at most 8 digits and nothing before or after them, and is read in one
// go; anything else the way atoi reads it.
[[gnu::always_inline]] inline void LineNumber(const unsigned char (&Line)[LineSize], RunState& st) {
    if (!Line[0])
        return;
    std::uint32_t value;
    st.cLine = fast::read_digits8(Line, value) ? static_cast<std::uint16_t>(value) : atoi16(Line);
}

// Addrbuf: "0x" and Addrbuf_t.
[[gnu::always_inline]] inline void AddressText(unsigned char (&Addrbuf)[AddrbufSize],
                                               const unsigned char (&Addrbuf_t)[AddrbufTSize]) {
    // The whole buffer, terminator and all, fits after the "0x".
    static_assert(AddrbufSize == 2 + AddrbufTSize);
    // The first 16 bytes in one piece, as the command builder loads them.
    fast::prefix16(Addrbuf, '0', 'x', Addrbuf_t);
    std::memcpy(Addrbuf + 16, Addrbuf_t + 14, AddrbufSize - 16);
}

// Writes the FILE command for the joined path: the full path, or the
// joined path itself where the rule cannot resolve it. A path named before
// is written as it was then, without resolving it again.
void WriteFile(std::string_view joined, RunState& st) {
    std::string_view path;
    // The full path, which path may name until the command is written.
    unsigned char Temp2[TempSize];
    if (!st.known.find(joined, path)) {
        const unsigned char* full = _fullpath(Temp2, bytes_of(joined), FullPathLimit);
        path = full ? text_view(Temp2, std::strlen(reinterpret_cast<const char*>(Temp2))) : joined;
        path = st.known.put(joined, path);
    }
    Command c{text_space(fout, path.size() + CommandWords)};
    if (c.p) {
        FileCommand(c, path);
        text_commit(fout, c.p);
    }
}

// File compared with cFile by length first, then a block at a time: each
// holds 16 bytes at least (File lies in the line, with the pad after it;
// cFile has a block to spare).
[[gnu::always_inline]] inline bool is_cfile(std::string_view file, const RunState& st) {
    return file.size() == st.cFileLen && fast::same_bytes(bytes_of(file), st.cFile.data(), file.size());
}

// Writes the FILE command for a line of a file other than cFile: a step
// of its own, kept out of SourceFileStep, whose test most lines stop at,
// so that they do not pay for the room it takes.
[[gnu::noinline]] void NewSourceFile(const Fields& f, RunState& st) {
    std::size_t joined = f.Direct.size() + 1 + f.File.size();
    // Direct "/" File, with its NUL for the full-path rule: on the stack,
    // unless the line is one of the rare long ones.
    unsigned char Temp1[TempSize];
    std::string long_path;
    unsigned char* t = Temp1;
    if (joined >= TempSize) {
        long_path.resize(joined);
        t = reinterpret_cast<unsigned char*>(long_path.data());
    }
    std::memcpy(t, f.Direct.data(), f.Direct.size());
    t[f.Direct.size()] = '/';
    std::memcpy(t + f.Direct.size() + 1, f.File.data(), f.File.size());
    t[joined] = 0;
    WriteFile(text_view(t, joined), st);
    if (st.cFile.size() < f.File.size() + 16)
        st.cFile.resize(f.File.size() + 16);
    std::memcpy(st.cFile.data(), f.File.data(), f.File.size());
    st.cFileLen = f.File.size();
    // A line of another file is no repeat of the last one written, even
    // with the same number.
    st.sLine = 0;
}

// Writes "FILE path" when the line names a source file other than cFile.
[[gnu::always_inline]] inline void SourceFileStep(const Fields& f, RunState& st) {
    if (f.File.empty() || is_cfile(f.File, st))
        return;
    NewSourceFile(f, st);
}

// 1 to 16 hexadecimal digits, tested as one block.
bool is_address(const unsigned char (&s)[AddrbufTSize]) {
    static_assert(AddrbufTSize == 17, "16 characters and the NUL");
    return fast::hex_digits16(s);
}

// Writes the DEF, FUNCTION or LINE commands the type letter calls for.
[[gnu::always_inline]] inline void RecordStep(const Fields& f, RunState& st) {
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
    // The room for the commands: FUNCTION and DEF carry the symbol twice,
    // DEF alone once, LINE not at all, so that a line's commands take no
    // more memory than they need, however long the symbol.
    const std::size_t symbols = type == 'T' ? 2 : type == 'B' ? 1 : 0;
    Command c{text_space(fout, symbols * f.Symbol.size() + 2 * AddrbufSize + LineSize + CommandWords)};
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

}  // namespace

void ConvertLine(Fields& f, RunState& st, const unsigned char* line) {
    iptr = const_cast<unsigned char*>(line);
    LineScan(f);
    LineNumber(f.Line, st);
    AddressText(f.Addrbuf, f.Addrbuf_t);
    SourceFileStep(f, st);
    RecordStep(f, st);
}

}  // namespace nmtonoi
