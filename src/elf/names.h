// The program's names and scopes: the functions and variables that the
// DWARF describes, each named and bound by the symbol at its address that
// bears its name where there is one, and the symbol table's own names
// where the DWARF says nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "elf/at_zero.h"
#include "elf/dwarf_units.h"
#include "elf/line_rows.h"
#include "shared/program.h"

namespace nmtonoi {

// A symbol of .symtab in a section that occupies memory while the program
// runs, thread-local ones aside.
struct ElfSymbol {
    std::uint64_t address;
    std::string_view name;
    std::uint32_t size;   // its bytes, where the table gives them (at most 4 GiB)
    std::uint32_t file;   // the STT_FILE symbol before it, into ElfSymbols::files; NoIndex for none
    bool global;          // STB_GLOBAL
    bool local;           // STB_LOCAL (a weak one is neither)
    bool code;            // in a section of code
    bool function;        // STT_FUNC
};

struct ElfSymbols {
    std::vector<ElfSymbol> symbols;
    std::vector<std::string_view> files;  // the names of the STT_FILE symbols
    // Symbols placed in sections of memory that do not hold them: such a
    // table's names and types are not the linker's, and the DWARF alone
    // names what it describes.
    bool lying = false;
    // Arm: a Thumb function's address has its lowest bit set, in the
    // symbol table and in an assembler's DWARF; the commands name the
    // instruction, as nm does.
    bool thumb = false;
};

// Where the sections lie: code, and all that occupies memory while the
// program runs (code too), each sorted and without overlaps.
struct AddressMap {
    std::vector<CodeRange> code;
    std::vector<CodeRange> memory;
    bool in_code(std::uint64_t address) const;
    bool in_memory(std::uint64_t address) const;
};

// Whether a symbol's name is `name`, or `name` with a compiler's suffix:
// a clone's (.constprop.0, .isra.0, .part.0), a cold part's (.cold), a
// static's number (.2).
bool NamesMatch(std::string_view symbol, std::string_view name);

// Fills the program's functions, variables and symbols.
void NameProgram(ElfSymbols& symbols, const DwarfEntities& dwarf, const std::vector<CompileUnit>& units,
                 const AddressMap& map, const ZeroEvidence& zero, Program& program);

}  // namespace nmtonoi
