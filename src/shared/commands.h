// The texts of the debugger's commands: DEF, FUNCTION, LINE and FILE, and
// the scoped DEFS, SFUNC and ENDF, each built in place in the command
// file's buffer and ended as every line of that file is. Every route writes
// its commands through these, so a command reads the same whichever route
// made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "shared/fastbytes.h"
#include "shared/text_writer.h"

namespace nmtonoi {

// A byte that a name or path may not hold: one that would end the
// command's line, or, in a name, split its fields.
inline bool Unwritable(unsigned char c, bool blanks_too) {
    const unsigned char lowest = blanks_too ? ' ' : ' ' + 1;
    return c < lowest || c == 0x7F;
}

// A name or path that a command can carry: not empty, and without a byte
// that would end the command's line. A name, a command's field, holds no
// blank either; a path, its command's last text, may. Any length is
// written: the size of the whole command file is what is bounded.
inline bool Writable(std::string_view text, bool blanks_too) {
    if (text.empty())
        return false;
    for (char c : text)
        if (Unwritable(static_cast<unsigned char>(c), blanks_too))
            return false;
    return true;
}

// Writable, each byte of a long text looked at once however many entries
// of an input name it: long texts that end at one byte are tails of one
// string of a string table, shared whole or entered at many places, and
// what is known of that string from the lowest byte looked at to its end
// answers for any of them. A text of a few hundred bytes is quicker to
// look at than to look up.
class WritableTexts {
public:
    bool operator()(std::string_view text, bool blanks_too) {
        if (text.size() <= LongText) [[likely]]
            return Writable(text, blanks_too);
        return long_text(text, blanks_too);
    }
    // The bytes of long texts looked at so far.
    std::size_t looked() const { return looked_; }

private:
    // What is known of the string that ends at one byte.
    struct Tail {
        const char* looked;    // its bytes from here to its end have been looked at
        const char* last_bad;  // the last of them a text may not hold; null for none
    };

    // Out of the way of the short names' path, which every symbol takes.
    [[gnu::noinline]] bool long_text(std::string_view text, bool blanks_too) {
        const char* begin = text.data();
        const char* end = begin + text.size();
        Tail& t = tails_.try_emplace(Key{end, blanks_too}, Tail{end, nullptr}).first->second;
        if (begin < t.looked) {
            // Below what was looked at: a byte there matters only while
            // none higher up is known to be bad.
            for (const char* p = t.looked; !t.last_bad && p-- > begin;) {
                ++looked_;
                if (Unwritable(static_cast<unsigned char>(*p), blanks_too))
                    t.last_bad = p;
            }
            t.looked = begin;
        }
        return !t.last_bad || t.last_bad < begin;
    }

    static constexpr std::size_t LongText = 256;
    struct Key {
        const char* end;
        bool blanks_too;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const { return std::hash<const char*>()(k.end) ^ k.blanks_too; }
    };
    std::unordered_map<Key, Tail, Hash> tails_;
    std::size_t looked_ = 0;
};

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

// The bytes of the lines a command would be built into: a writer that
// counts what it would write builds its commands into this.
struct CommandSize {
    std::uint64_t bytes = 0;

    // A text, or anything that tells the size of one.
    template <class Text>
        requires requires(const Text& t) { t.size(); }
    void add(const Text& t) {
        bytes += t.size();
    }
    template <std::size_t N>
    void add(const char (&)[N]) {
        bytes += N - 1;
    }
    void end_line() { bytes += sizeof LineEnd; }
};

// The room the commands below need besides the texts they carry: their
// words, their line ends, and the slack of a field copy.
inline constexpr std::size_t CommandWords = 64;

// Each command is built on the per-line path of both routes, and is
// inlined where it is built, whichever field types it is built from; it is
// built into a Command, or into a CommandSize to count its bytes.

// "DEF name address", and after it the tail: " %code" for a function.
template <class Out, class Name, class Address, std::size_t N = 1>
[[gnu::always_inline]] inline void DefCommand(Out& c, const Name& name, const Address& address,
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
template <class Out, class Name, class Address>
void DefsCommand(Out& c, const Name& name, const Address& address) {
    c.add("DEFS ");
    c.add(name);
    c.add(" ");
    c.add(address);
    c.end_line();
}

// "FUNCTION name C:address", then "DEF name address %code"
template <class Out, class Name, class Address>
[[gnu::always_inline]] inline void FunctionCommand(Out& c, const Name& name, const Address& address) {
    c.add("FUNCTION ");
    c.add(name);
    c.add(" C:");
    c.add(address);
    c.end_line();
    DefCommand(c, name, address, " %code");
}

// "SFUNC name C:address", then "DEFS name address": a function of file
// scope, which becomes the current function, and its name in that scope.
template <class Out, class Name, class Address>
void SfuncCommand(Out& c, const Name& name, const Address& address) {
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
template <class Out, class Name>
void ReopenCommand(Out& c, bool global, const Name& name) {
    c.add(global ? std::string_view("FUNCTION ") : std::string_view("SFUNC "));
    c.add(name);
    c.end_line();
}

// "ENDF C:address": the current function ends with that byte.
template <class Out, class Address>
void EndfCommand(Out& c, const Address& last) {
    c.add("ENDF C:");
    c.add(last);
    c.end_line();
}

// "ENDF": no function is current any more.
template <class Out>
void EndfCommand(Out& c) {
    c.add("ENDF");
    c.end_line();
}

// "LINE number. C:address"
template <class Out, class Number, class Address>
[[gnu::always_inline]] inline void LineCommand(Out& c, const Number& number, const Address& address) {
    c.add("LINE ");
    c.add(number);
    c.add(". C:");
    c.add(address);
    c.end_line();
}

// "FILE path"
template <class Out, class Path>
void FileCommand(Out& c, const Path& path) {
    c.add("FILE ");
    c.add(path);
    c.end_line();
}

}  // namespace nmtonoi
