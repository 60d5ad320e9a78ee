// All line tables of a file.
#include "elf/line_tables.h"

#include <new>
#include <stdexcept>

#include "elf/line_files.h"
#include "elf/line_program.h"

namespace nmtonoi {

bool ReadLineTables(const DwarfSections& s, bool big, const RowFilter& filter, std::vector<CompileUnit>& units,
                    const std::vector<std::uint32_t>& by_program, Program& program,
                    std::vector<SequenceAtZero>& at_zero, Fault& fault) {
    // Each row takes an opcode of a byte at least, so the section's size
    // bounds the rows: room for that many is taken once, and only the part
    // the rows fill is ever touched. Where the system will not give that
    // much, the table grows as it goes.
    try {
        program.rows.reserve(program.rows.size() + s.line.size);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    for (std::size_t offset = 0; offset < s.line.size;) {
        UnitFormat f;
        Cursor u;
        std::size_t here = offset;
        if (!UnitAt(s.line, ".debug_line", offset, big, fault, f, u, offset))
            return false;
        const std::uint32_t number = UnitOfProgram(units, by_program, here);
        CompileUnit* unit = number != NoIndex ? &units[number] : nullptr;
        LineFiles files;
        files.start(s, unit ? unit->str_offsets : StrOffsets{}, unit ? unit->compdir : std::string_view{}, u);
        LineHeader h;
        Cursor program_bytes;
        if (!ReadLineHeader(u, f, h, files, program_bytes))
            return false;
        RowPolicy policy(filter, program, files, here, at_zero);
        if (!RunLineProgram(program_bytes, h, policy) || !policy.ok())
            return false;
        if (unit && unit->file == NoIndex && !files.unit_file(unit->name, program, unit->file))
            return false;
    }
    // A unit without a line program, or whose table does not name its
    // file, still names its file for its functions' scope.
    for (CompileUnit& unit : units)
        if (unit.file == NoIndex && !unit.name.empty()) {
            unit.file = static_cast<std::uint32_t>(program.files.size());
            program.files.push_back({unit.compdir, {}, unit.name});
        }
    return true;
}

}  // namespace nmtonoi
