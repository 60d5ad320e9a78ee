// The units of .debug_info: their headers, the abbreviation tables their
// DIEs are read by (each table parsed once), what a unit's first DIE says
// about its line program, and the functions a unit places at address 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "elf/dwarf_forms.h"

namespace nmtonoi {

// The length field that starts every unit of .debug_info and .debug_line:
// 32-bit DWARF, or 0xffffffff and a 64-bit length. Sets the offset size in
// f, leaves `unit` on the unit's bytes after the length and `next` at the
// offset of the next unit. False, with the fault, when the length does not
// fit.
bool UnitAt(Bytes section, const char* where, std::size_t offset, bool big, Fault& fault, UnitFormat& f,
            Cursor& unit, std::size_t& next);

// One abbreviation: a DIE's tag, whether children follow it, and its
// attributes with their forms.
// Names, forms and tags take 32 bits: those this reader knows are far
// smaller, and a larger one reads as one it does not know.
struct AbbrevAttribute {
    std::uint32_t name;
    std::uint32_t form;
    std::int64_t implicit;  // the value of DW_FORM_implicit_const
};
struct Abbrev {
    std::uint64_t code;
    std::uint32_t tag;
    std::uint32_t first;  // into AbbrevTable::attributes
    std::uint32_t count;
    bool children;
};
struct AbbrevTable {
    std::vector<Abbrev> abbrevs;  // by code
    std::vector<AbbrevAttribute> attributes;
    const Abbrev* find(std::uint64_t code) const;
};

// The tables of .debug_abbrev by offset, each parsed the first time a unit
// asks for it. Tables that units place inside each other would be parsed
// again for each: a file whose tables overlap more than the section's
// size is refused, so the work stays linear.
class AbbrevTables {
public:
    AbbrevTables(Bytes section, bool big, Fault& fault) : section_(section), big_(big), fault_(fault) {}
    const AbbrevTable* at(std::uint64_t offset);

private:
    Bytes section_;
    bool big_;
    Fault& fault_;
    std::uint64_t parsed_ = 0;  // bytes parsed in all tables
    std::unordered_map<std::uint64_t, std::unique_ptr<AbbrevTable>> tables_;
};

// A unit of .debug_info that names a line program, and what its first DIE
// says about that program's paths and strings.
struct CompileUnit {
    std::uint64_t stmt_list;  // the line program's offset in .debug_line
    std::string_view compdir;
    StrOffsets str_offsets;
    bool has_addr_base = false;
    std::uint64_t addr_base = 0;
    UnitFormat format;
    const AbbrevTable* abbrevs = nullptr;
    std::size_t start = 0;  // offset of the unit in .debug_info
    std::size_t dies = 0;   // offset of its first DIE
    std::size_t end = 0;   // offset past the unit
};

// The units that name a line program, by the program's offset; of units
// naming the same program the first comes first (a later one may be a
// type unit that shares it). False when .debug_info cannot be read.
bool ReadCompileUnits(const DwarfSections& s, bool big, AbbrevTables& abbrevs, Fault& fault,
                      std::vector<CompileUnit>& units);

// The unit whose line program is at offset, or null.
const CompileUnit* UnitOfProgram(const std::vector<CompileUnit>& units, std::uint64_t offset);

// A function (DW_TAG_subprogram) whose code the unit places at address 0:
// its names, and the address past its code where the DIE gives its size.
struct FunctionAtZero {
    std::string_view name;
    std::string_view linkage_name;
    bool has_end = false;
    std::uint64_t end = 0;
};

// Walks the unit's DIEs for its functions at 0. False when they cannot be
// read.
bool FunctionsAtZero(const DwarfSections& s, const CompileUnit& unit, Fault& fault,
                     std::vector<FunctionAtZero>& functions);

}  // namespace nmtonoi
