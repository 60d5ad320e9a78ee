// The texts of the debugger's commands: DEF, FUNCTION, LINE and FILE, and
// the scoped DEFS, SFUNC and ENDF, each built in place in the command
// file's buffer and ended as every line of that file is. Every route writes
// its commands through these, so a command reads the same whichever route
// made it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "shared/fastbytes.h"
#include "shared/text_writer.h"

namespace nmtonoi {

// The longest name or path a command carries; a longer one writes none:
// no debugger needs one, and an input made to repeat one would make a
// command file of gigabytes.
inline constexpr std::size_t LongestText = 4096;

// A name or path that a command can carry: not empty, not longer than
// LongestText, and without a byte that would end the command's line. A
// name, a command's field, holds no blank either; a path, its command's
// last text, may.
inline bool Writable(std::string_view text, bool blanks_too) {
    if (text.empty() || text.size() > LongestText)
        return false;
    const unsigned char lowest = blanks_too ? ' ' : ' ' + 1;
    for (char c : text)
        if (static_cast<unsigned char>(c) < lowest || c == 0x7F)
            return false;
    return true;
}

// Lines being built in the room that text_space gave.
struct Command {
    unsigned char* p;

    void add(const unsigned char* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    }
    void add(std::string_view s) { add(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }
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

// The room the commands below need besides the texts they carry: their
// words, their line ends, and the slack of a field copy.
inline constexpr std::size_t CommandWords = 64;

// Each command is built on the per-line path of both routes, and is
// inlined where it is built, whichever field types it is built from.

// "DEF name address", and after it the tail: " %code" for a function.
template <class Name, class Address, std::size_t N = 1>
[[gnu::always_inline]] inline void DefCommand(Command& c, const Name& name, const Address& address,
                                              const char (&tail)[N] = "") {
    c.add("DEF ");
    c.add(name);
    c.add(" ");
    c.add(address);
    c.add(tail);
    c.end_line();
}

// "DEFS name address": a name in the scope of the current function, or of
// the current file when no function is current.
template <class Name, class Address>
void DefsCommand(Command& c, const Name& name, const Address& address) {
    c.add("DEFS ");
    c.add(name);
    c.add(" ");
    c.add(address);
    c.end_line();
}

// "FUNCTION name C:address", then "DEF name address %code"
template <class Name, class Address>
[[gnu::always_inline]] inline void FunctionCommand(Command& c, const Name& name, const Address& address) {
    c.add("FUNCTION ");
    c.add(name);
    c.add(" C:");
    c.add(address);
    c.end_line();
    DefCommand(c, name, address, " %code");
}

// "SFUNC name C:address", then "DEFS name address": a function of file
// scope, which becomes the current function, and its name in that scope.
template <class Name, class Address>
void SfuncCommand(Command& c, const Name& name, const Address& address) {
    c.add("SFUNC ");
    c.add(name);
    c.add(" C:");
    c.add(address);
    c.end_line();
    DefsCommand(c, name, address);
}

// "FUNCTION name" or "SFUNC name": a function started before becomes the
// current one again, so that its statics, which lie elsewhere, are named
// in its scope.
template <class Name>
void ReopenCommand(Command& c, bool global, const Name& name) {
    c.add(global ? std::string_view("FUNCTION ") : std::string_view("SFUNC "));
    c.add(name);
    c.end_line();
}

// "ENDF C:address": the current function ends with that byte.
template <class Address>
void EndfCommand(Command& c, const Address& last) {
    c.add("ENDF C:");
    c.add(last);
    c.end_line();
}

// "ENDF": no function is current any more.
inline void EndfCommand(Command& c) {
    c.add("ENDF");
    c.end_line();
}

// "LINE number. C:address"
template <class Number, class Address>
[[gnu::always_inline]] inline void LineCommand(Command& c, const Number& number, const Address& address) {
    c.add("LINE ");
    c.add(number);
    c.add(". C:");
    c.add(address);
    c.end_line();
}

// "FILE path"
template <class Path>
void FileCommand(Command& c, const Path& path) {
    c.add("FILE ");
    c.add(path);
    c.end_line();
}

}  // namespace nmtonoi
