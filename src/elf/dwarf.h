// The DWARF line table (.debug_line, versions 2 to 5) and, from
// .debug_info, the compilation directory of the unit each line program
// belongs to.
#pragma once

#include "elf/dwarf_forms.h"
#include "elf/elf.h"
#include "elf/line_rows.h"

namespace nmtonoi {

// Appends the files and the kept rows of every line program to the image.
// False, with the fault, when the debug sections are malformed or of a
// version or form this reader does not know.
bool ReadLineTables(const DwarfSections& s, bool big, const RowFilter& filter, Program& image, Fault& fault);

}  // namespace nmtonoi
