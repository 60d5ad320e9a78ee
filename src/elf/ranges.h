// The address ranges of a DIE that gives them as a list (DW_AT_ranges): a
// function whose code lies in more than one piece, as a compiler that
// moves a function's cold paths away from its hot ones leaves it. Read
// from .debug_ranges (DWARF 2 to 4) or .debug_rnglists (DWARF 5).
#pragma once

#include <cstdint>
#include <vector>

#include "elf/dwarf_forms.h"
#include "elf/dwarf_units.h"

namespace nmtonoi {

// Reads range lists for the DIEs that ask, within a budget of the bytes
// of both sections twice over: lists that many DIEs share, or that lie
// inside one another, are not read again and again.
class RangeLists {
public:
    explicit RangeLists(const DwarfSections& s);

    // The ranges of a DW_AT_ranges value of a DIE of unit u, in the
    // list's order, empty ones left out. False, with none, where the list
    // cannot be read to its end or the budget is spent: a function whose
    // pieces are not known is taken as one without code.
    bool Read(const FormValue& v, const CompileUnit& u, std::vector<CodeRange>& out);

private:
    const DwarfSections& s_;
    std::uint64_t budget_;
};

}  // namespace nmtonoi
