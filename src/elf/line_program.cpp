// The header of a line program, after the DWARF standard, versions 2 to 5.
#include "elf/line_program.h"

#include <string>

namespace nmtonoi {

// The context names the fault when a read runs past the unit's end anywhere in the header.
bool ReadLineHeader(Cursor& u, UnitFormat f, LineHeader& h, LineFiles& files, Cursor& program) {
    u.context = "the unit ends inside its header";
    f.version = u.u16();
    if (u.failed())
        return false;
    if (f.version < 2 || f.version > 5) {
        // Stepping back puts the fault's position on the version field itself.
        u.pos -= 2;
        u.fail("line table version " + std::to_string(f.version) + " is not supported");
        return false;
    }
    if (f.version == 5) {
        f.address_size = u.u8();
        u.u8();  // segment selector size
        // This fault does not return at once; the read of header_length on the failed cursor is
        // then checked and returns false.
        if (!u.failed() && (f.address_size < 1 || f.address_size > 8))
            u.fail("an address size of " + std::to_string(f.address_size) + " bytes");
    }
    std::uint64_t header_length = u.uint(f.offset_size);
    if (u.failed())
        return false;
    if (header_length > u.left()) {
        u.fail("the header is longer than its unit");
        return false;
    }
    // The header is read inside its own window so its file tables cannot run into the opcodes, and
    // the program starts right after the header.
    Cursor hc = u.window(header_length, "the header ends early");
    program = u;  // the rest of the unit
    h.format = f;
    h.min_inst = hc.u8();
    h.max_ops = f.version >= 4 ? hc.u8() : 1;
    h.default_is_stmt = hc.u8() != 0;
    h.line_base = static_cast<std::int8_t>(hc.u8());
    h.line_range = hc.u8();
    h.opcode_base = hc.u8();
    if (hc.failed())
        return false;
    // max_ops and line_range divide in RunLineProgram and opcode_base - 1 sizes the operand table,
    // so a zero is refused; the fault makes the check after take return false.
    if (h.max_ops == 0)
        hc.fail("a maximum of 0 operations per instruction");
    else if (h.line_range == 0)
        hc.fail("a line range of 0");
    else if (h.opcode_base == 0)
        hc.fail("an opcode base of 0");
    h.lengths = hc.take(h.opcode_base - 1);
    if (hc.failed())
        return false;
    return f.version == 5 ? files.read_v5(hc, f) : files.read_v2(hc, f);
}

}  // namespace nmtonoi
