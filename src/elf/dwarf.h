// The DWARF line table (.debug_line, versions 2 to 5) and, from
// .debug_info, the compilation directory of the unit each line program
// belongs to.
#pragma once

#include <cstdint>
#include <vector>

#include "elf/bytes.h"
#include "elf/elf.h"

namespace nmtonoi {

// The debug sections by name; an absent one is empty.
struct DwarfSections {
    Bytes info;
    Bytes abbrev;
    Bytes line;
    Bytes line_str;
    Bytes str;
    Bytes str_offsets;
};

// Addresses [begin, end) of an allocated section of code.
struct CodeRange {
    std::uint64_t begin;
    std::uint64_t end;
};

// Which rows count: those inside the code ranges (sorted, not
// overlapping). The linker leaves the line programs of code it discarded
// at address 0, where a firmware's code may also begin; function_ends_at_0
// holds value + size of each function symbol at address 0, the evidence
// that a sequence starting there is real.
struct RowFilter {
    std::vector<CodeRange> code;
    std::vector<std::uint64_t> function_ends_at_0;
};

// Appends the files and the statement rows of every line program to the
// image. False when the debug sections are malformed or of a version or
// form this reader does not know.
bool ReadLineTables(const DwarfSections& s, bool big, const RowFilter& filter, ElfImage& image);

}  // namespace nmtonoi
