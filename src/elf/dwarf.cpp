// The line tables of a file: each unit of .debug_line read with what its
// unit in .debug_info says, its rows passed through the row policy.
#include "elf/dwarf.h"

#include <new>
#include <stdexcept>

#include "elf/dwarf_units.h"
#include "elf/line_files.h"
#include "elf/line_program.h"

namespace nmtonoi {

bool ReadLineTables(const DwarfSections& s, bool big, const RowFilter& filter, Program& image, Fault& fault) {
    AbbrevTables abbrevs(s.abbrev, big, fault);
    std::vector<CompileUnit> units;
    if (!ReadCompileUnits(s, big, abbrevs, fault, units))
        return false;
    // Each row takes an opcode of a byte at least, so the section's size
    // bounds the rows: room for that many is taken once, and only the part
    // the rows fill is ever touched. Where the system will not give that
    // much, the table grows as it goes.
    try {
        image.rows.reserve(image.rows.size() + s.line.size);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::vector<SequenceAtZero> at_zero;
    for (std::size_t offset = 0; offset < s.line.size;) {
        UnitFormat f;
        Cursor u;
        std::size_t here = offset;
        if (!UnitAt(s.line, ".debug_line", offset, big, fault, f, u, offset))
            return false;
        const CompileUnit* unit = UnitOfProgram(units, here);
        LineFiles files;
        files.start(s, unit ? unit->str_offsets : StrOffsets{}, unit ? unit->compdir : std::string_view{}, u);
        LineHeader h;
        Cursor program;
        if (!ReadLineHeader(u, f, h, files, program))
            return false;
        RowPolicy policy(filter, image, files, here, at_zero);
        if (!RunLineProgram(program, h, policy) || !policy.ok())
            return false;
    }
    return SettleSequencesAtZero(at_zero, filter, s, units, fault, image);
}

}  // namespace nmtonoi
