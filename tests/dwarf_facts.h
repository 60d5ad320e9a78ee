// What a linked ELF file's DWARF and symbol table say of its functions and
// statics, read from binutils readelf's dumps, independently of the
// converter: the tests judge the converter's scopes against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dwarf_facts {

struct Symbol {
    std::uint64_t value;
    std::uint64_t size;
    std::string type;  // FUNC, OBJECT, NOTYPE, ...
    std::string bind;  // LOCAL, GLOBAL, WEAK
    std::string name;
};

struct Unit {
    std::uint64_t offset;
    std::string name;
    std::string compdir;
};

// A function with code of its own, named as the rule names it.
struct Function {
    std::string name;
    bool global;
    std::size_t unit;
    std::uint64_t low;
    bool has_end;
    std::uint64_t last;
};

// A variable of static storage, named as the rule names it.
struct Static {
    std::string name;
    enum Scope { Global, File, Function } scope;
    std::size_t unit;
    std::size_t function;  // into Facts::functions, for a function's static
    std::uint64_t address;
};

struct Facts {
    std::vector<Symbol> symbols;
    std::vector<Unit> units;
    std::vector<Function> functions;
    std::vector<Static> statics;
    bool lying = false;  // symbols placed in sections that do not hold them
};

// Runs `readelf` on elf (in dir) for its sections, symbols, DWARF info
// and address table, and applies the naming rule: a function or variable
// is named by the symbol at its address that bears its name (or its name
// and a compiler's suffix), global or of its file by that symbol's
// binding; a function's static by its source name. Where the table lies,
// by the DWARF's names and DW_AT_external.
Facts Read(const std::string& readelf, const std::string& elf, const std::string& dir);

}  // namespace dwarf_facts
