// The units of .debug_info: their headers and first DIEs, which tell each
// unit's line program, and then once all line tables are read, one walk
// over every unit's remaining DIEs for the functions and the variables of
// static storage the program's scopes are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "elf/abbrev.h"
#include "elf/dwarf_forms.h"
#include "shared/program.h"

namespace nmtonoi {

// Addresses [begin, end) of code: of a section, of a piece of a function.
struct CodeRange {
    std::uint64_t begin;
    std::uint64_t end;
};

// The length field that starts every unit of .debug_info and .debug_line:
// 32-bit DWARF, or 0xffffffff and a 64-bit length. Sets the offset size in
// f, leaves `unit` on the unit's bytes after the length and `next` at the
// offset of the next unit. False, with the fault, when the length does not
// fit.
bool UnitAt(Bytes section, const char* where, std::size_t offset, bool big, Fault& fault, UnitFormat& f,
            Cursor& unit, std::size_t& next);

// A unit of .debug_info, and what its first DIE says.
struct CompileUnit {
    bool has_stmt = false;
    std::uint64_t stmt_list = 0;  // the line program's offset in .debug_line
    std::string_view name;        // its primary source file
    std::string_view compdir;
    StrOffsets str_offsets;
    bool has_addr_base = false;
    std::uint64_t addr_base = 0;
    std::uint64_t base = 0;  // its DW_AT_low_pc: where its range lists' offsets count from
    bool has_rnglists_base = false;
    std::uint64_t rnglists_base = 0;
    UnitFormat format;
    const AbbrevTable* abbrevs = nullptr;  // null for a unit without DIEs
    std::size_t start = 0;  // offset of the unit in .debug_info
    std::size_t rest = 0;   // offset of its second DIE
    std::size_t end = 0;    // offset past the unit
    std::uint32_t file = NoIndex;  // its primary source file in the program, once the line tables are read
};

// Every unit in section order, each with its header and first DIE read.
// False when .debug_info cannot be read so far.
bool ReadCompileUnits(const DwarfSections& s, bool big, AbbrevTables& abbrevs, Fault& fault,
                      std::vector<CompileUnit>& units);

// The unit whose line program is at offset: of units naming the same
// program the first (a later one may be a type unit that shares it).
// NoIndex when there is none. `by_program` holds the units' numbers sorted
// by their programs' offsets.
std::uint32_t UnitOfProgram(const std::vector<CompileUnit>& units, const std::vector<std::uint32_t>& by_program,
                            std::uint64_t offset);
std::vector<std::uint32_t> UnitsByProgram(const std::vector<CompileUnit>& units);

// The address at an index of the unit's part of .debug_addr. False where
// there is none.
bool AddressAt(const DwarfSections& s, const CompileUnit& u, std::uint64_t index, std::uint64_t& address);

// A function or a variable as its DIE gives it, with the names and the
// binding it takes from the DIEs its DW_AT_abstract_origin or
// DW_AT_specification leads to.
struct DwarfEntity {
    enum Kind : std::uint8_t { Function, Variable, Declaration } kind;
    bool has_address = false;  // a function's code, a variable's one address
    bool has_end = false;
    bool external = false;
    bool has_external = false;  // DW_AT_external given, as a flag of either value
    bool in_function = false;   // inside a function, at any depth
    std::uint64_t offset = 0;   // of its DIE in .debug_info
    std::uint64_t ref = 0;      // the DIE its DW_AT_abstract_origin or DW_AT_specification names, 0 for none
    std::uint64_t address = 0;
    std::uint64_t last = 0;  // a function's last byte
    // A function whose code lies in pieces (DW_AT_ranges): its pieces in
    // DwarfEntities::parts, in the list's order; address and last are the
    // first's. None for a function of one piece.
    std::uint32_t first_part = 0;
    std::uint32_t parts = 0;
    std::string_view name, linkage;
    std::uint32_t unit = 0;
    std::uint32_t function = NoIndex;  // the function around a variable, by number among the entities
};

// What the walk finds, and the plan steps it took: the work, which the
// tests bound by the size of the sections.
struct DwarfEntities {
    std::vector<DwarfEntity> entities;  // in the order of their DIEs
    std::vector<CodeRange> parts;       // of the functions in pieces
    std::uint64_t steps = 0;
};

// Walks every unit's DIEs after its first, once. False, with the fault,
// when a DIE cannot be read.
bool WalkUnits(const DwarfSections& s, const std::vector<CompileUnit>& units, Fault& fault, DwarfEntities& out);

}  // namespace nmtonoi
