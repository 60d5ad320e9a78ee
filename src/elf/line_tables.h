// All line tables of a file: each unit of .debug_line read with what its
// unit in .debug_info says (compilation directory, string bases), its rows
// passed through the row policy, and each unit's primary source file found
// among its files.
#pragma once

#include <vector>

#include "elf/at_zero.h"
#include "elf/dwarf_forms.h"
#include "elf/dwarf_units.h"
#include "elf/line_rows.h"
#include "shared/program.h"

namespace nmtonoi {

// Appends the files and the kept rows of every line program to the
// program, notes the sequences that begin at 0 for the rule of code there,
// and sets each unit's file. False, with the fault, when the debug
// sections are malformed or of a version or form this reader does not
// know.
bool ReadLineTables(const DwarfSections& s, bool big, const RowFilter& filter, std::vector<CompileUnit>& units,
                    const std::vector<std::uint32_t>& by_program, Program& program,
                    std::vector<SequenceAtZero>& at_zero, Fault& fault);

}  // namespace nmtonoi
