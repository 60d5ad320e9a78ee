// Code at address 0, in one place. A linker leaves the line table's
// sequences and the DIEs of the code it discarded at 0, where a firmware's
// code may also begin; what tells them apart is the symbol table: a
// discarded function keeps its DIE, with its size, but loses its symbol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "elf/dwarf_units.h"
#include "shared/program.h"

namespace nmtonoi {

// What the symbol table says of address 0: whether a symbol of code of
// any type lies there, and the names of all symbols there.
struct ZeroEvidence {
    bool code_at_0 = false;
    std::vector<std::string_view> names;  // sorted, once Seal has run

    void seal();
    // Whether a symbol at 0 bears the name, or the name with a
    // compiler's suffix.
    bool named(std::string_view name) const;
};

// A sequence that begins at address 0: rows [first, last) of the program,
// ending at address `end`, of the line program at `program`.
struct SequenceAtZero {
    std::size_t first;
    std::size_t last;
    std::uint64_t end;
    std::uint64_t program;
};

// Whether a function or variable that the DWARF places at 0 is real: a
// symbol at 0 bears its name.
bool RealAtZero(const ZeroEvidence& evidence, const DwarfEntity& e);

// Keeps the sequences at 0 that are real code and drops the others' rows
// from the program. A sequence at 0 is real when a function of its unit at
// 0 is real, and no function of the unit at 0 that is not ends where the
// sequence ends. A unit that places no function at 0 (an assembly file)
// owns 0 when any symbol of code lies there.
void SettleSequencesAtZero(const std::vector<SequenceAtZero>& at_zero, const ZeroEvidence& evidence,
                           const std::vector<CompileUnit>& units, const std::vector<std::uint32_t>& by_program,
                           const DwarfEntities& dwarf, Program& program);

}  // namespace nmtonoi
