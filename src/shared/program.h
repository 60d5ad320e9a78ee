// What a linked program states about itself, as the routes that read a
// whole program (an ELF file, a debug file) find it: its source files, the
// addresses of their lines, its functions with their scopes and ends, and
// its variables with theirs. The body writer turns it into commands in
// address order: of a program whose data lies in a space of its own (an
// 8051's), the code first, then the data; each route fills it from its own
// input.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace nmtonoi {

// A source file as the input names it: the compilation directory, the
// file's directory and its name, each joined to the next where the next is
// relative. A route whose input names a file once gives it in `name`, with
// the folder it is relative to in `compdir`.
struct SourceName {
    std::string_view compdir;
    std::string_view dir;
    std::string_view name;
};

// No file, no function: an index that is none.
inline constexpr std::uint32_t NoIndex = std::numeric_limits<std::uint32_t>::max();

// One statement row of the line table. 16 bytes: the rows are what a
// large program's model grows with.
struct LineRow {
    std::uint64_t address;
    std::uint32_t file;  // into Program::files
    std::uint32_t line;
};

// A function: global (FUNCTION and DEF %code) or of its file's scope
// (SFUNC and DEFS), stated after the FILE of its unit's source file, and
// ended at its last byte where its extent is known. One of file scope
// without a file writes nothing. Any name that a command cannot carry
// (empty, too long, a blank or control byte in it) writes nothing.
struct ProgramFunction {
    std::string_view name;
    std::uint64_t address;
    std::uint64_t last = 0;  // its last byte, where has_end
    bool has_end = false;
    bool global = true;
    std::uint32_t file = NoIndex;  // the unit's source file, into Program::files
};

// A variable with one address: global (DEF), or a static of a file's scope
// or of a function's (DEFS in that scope). A function's static whose
// function writes no FUNCTION or SFUNC (no code of its own) is its file's;
// one that lies below its function's code is written after the code.
struct ProgramVariable {
    std::string_view name;
    std::uint64_t address;
    bool global = true;
    std::uint32_t file = NoIndex;      // the unit's source file
    std::uint32_t function = NoIndex;  // into Program::functions, for a function's static
};

// A name known from a symbol table only: a global function whose end is
// not known (FUNCTION and DEF %code), a label of code (DEF %code), global
// data (DEF). One held twice is written once.
struct ProgramSymbol {
    enum Kind : std::uint8_t { Data, Function, Label };
    std::uint64_t address;
    std::string_view name;
    Kind kind;
};

// Names compared by their bytes, as the order of a program's lists wants
// them. Of one text given twice (many entries sharing one long name) the
// answer needs no look at its bytes.
inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// The bytes of two long names that their order looks at before their
// lengths. Names that are tails of one long string of a string table
// (many entries into one name, each at a place of its own) share their
// bytes up to their end: compared whole, each compare would cost the
// string's length. Compared by these bytes first, then by length, they
// cost at most this many; names of equal length that agree in these bytes
// lie apart in the file, so comparing the rest costs no more than the
// input holds. No program's names agree in so many bytes: for any two
// that do not, this is their byte order.
inline constexpr std::size_t NameOrderBytes = 4096;

inline bool NameBefore(std::string_view a, std::string_view b) {
    if (a.data() == b.data())
        return a.size() < b.size();
    if (a.size() <= NameOrderBytes && b.size() <= NameOrderBytes) [[likely]]
        return a < b;
    if (int c = a.substr(0, NameOrderBytes).compare(b.substr(0, NameOrderBytes)))
        return c < 0;
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The lists but the rows may come in any order; the writer takes them by
// address and then by name, as it finds them where they are so already.
struct Program {
    bool wide = false;  // addresses of 16 digits, else 8
    // Code and data in one space of addresses: all written in one address
    // order. Else the data lies in a space of its own and is written after
    // the code.
    bool one_space = false;
    std::vector<SourceName> files;
    std::vector<LineRow> rows;  // by address, rows of one address in table order
    std::vector<ProgramFunction> functions;
    std::vector<ProgramVariable> variables;
    std::vector<ProgramSymbol> symbols;
};

}  // namespace nmtonoi
