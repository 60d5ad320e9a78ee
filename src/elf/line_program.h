// A line program of .debug_line (DWARF versions 2 to 5): its header, and
// the state machine that turns its opcodes into rows. Each row and each
// end of a sequence goes to a consumer, which decides what to keep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "elf/cursor.h"
#include "elf/dwarf_forms.h"
#include "elf/line_files.h"

namespace nmtonoi {

// What the opcodes need of a line program's header.
struct LineHeader {
    UnitFormat format;
    unsigned min_inst = 1;
    unsigned max_ops = 1;
    bool default_is_stmt = true;
    int line_base = 0;
    unsigned line_range = 1;
    unsigned opcode_base = 1;
    const unsigned char* lengths = nullptr;  // operands of standard opcodes 1 to opcode_base - 1
};

// Reads the header of the unit after its length (`unit`, a window on the
// unit) and its file table, and leaves `program` on the opcodes. False,
// with the fault, when the header cannot be read.
bool ReadLineHeader(Cursor& unit, UnitFormat f, LineHeader& h, LineFiles& files, Cursor& program);

// The line number program's registers (DWARF 6.2.2).
struct LineRegisters {
    std::uint64_t address = 0;
    std::uint64_t op_index = 0;
    std::uint64_t file = 1;
    std::uint64_t line = 1;
    bool is_stmt = false;
};

enum LineOpcode : unsigned {
    DW_LNS_copy = 1,
    DW_LNS_advance_pc,
    DW_LNS_advance_line,
    DW_LNS_set_file,
    DW_LNS_set_column,
    DW_LNS_negate_stmt,
    DW_LNS_set_basic_block,
    DW_LNS_const_add_pc,
    DW_LNS_fixed_advance_pc,
    DW_LNS_set_prologue_end,
    DW_LNS_set_epilogue_begin,
    DW_LNS_set_isa,
};
constexpr unsigned DW_LNE_end_sequence = 1, DW_LNE_set_address = 2, DW_LNE_define_file = 3;

// The state machine. Out gets row(registers) for each row,
// end_sequence(address) for each DW_LNE_end_sequence (and once more when
// the program stops inside a sequence), and define_file(offset) for each
// DW_LNE_define_file, which returns false to stop. False, with the fault
// on the cursor, when an opcode runs past the program.
template <class Out>
bool RunLineProgram(Cursor& c, const LineHeader& h, Out& out) {
    LineRegisters r;
    auto reset = [&] {
        r = LineRegisters{};
        r.is_stmt = h.default_is_stmt;
    };
    // The one address advance, by operations: VLIW machines pack max_ops
    // of them into an instruction.
    auto advance = [&](std::uint64_t ops) {
        if (h.max_ops == 1) {
            r.address += h.min_inst * ops;
        } else {
            std::uint64_t t = r.op_index + ops;
            r.address += h.min_inst * (t / h.max_ops);
            r.op_index = t % h.max_ops;
        }
    };
    reset();
    bool in_sequence = false;
    c.context = "the line program ends inside an opcode";
    while (c.left() > 0) {
        unsigned op = c.u8();
        if (op >= h.opcode_base) {
            unsigned adjusted = op - h.opcode_base;
            advance(adjusted / h.line_range);
            r.line += static_cast<std::uint64_t>(h.line_base + static_cast<int>(adjusted % h.line_range));
            out.row(r);
            in_sequence = true;
        } else if (op == 0) {
            std::uint64_t len = c.uleb();
            if (!c.failed() && len == 0)
                c.fail("an extended opcode of length 0");
            Cursor e = c.window(len, "an extended opcode ends early");
            if (c.failed())
                return false;
            switch (e.u8()) {
            case DW_LNE_end_sequence:
                // Its row marks the first address past the sequence: no line.
                out.end_sequence(r.address);
                in_sequence = false;
                reset();
                break;
            case DW_LNE_set_address:
                r.address = e.uint(e.left());
                r.op_index = 0;
                break;
            case DW_LNE_define_file:
                if (!out.define_file(e))
                    return false;
                break;
            default:
                break;  // DW_LNE_set_discriminator and others: nothing for us
            }
        } else {
            switch (op) {
            case DW_LNS_copy:
                out.row(r);
                in_sequence = true;
                break;
            case DW_LNS_advance_pc:
                advance(c.uleb());
                break;
            case DW_LNS_advance_line:
                r.line += static_cast<std::uint64_t>(c.sleb());
                break;
            case DW_LNS_set_file:
                r.file = c.uleb();
                break;
            case DW_LNS_negate_stmt:
                r.is_stmt = !r.is_stmt;
                break;
            case DW_LNS_const_add_pc:
                advance((255 - h.opcode_base) / h.line_range);
                break;
            case DW_LNS_fixed_advance_pc:
                r.address += c.u16();
                r.op_index = 0;
                break;
            case DW_LNS_set_column:
            case DW_LNS_set_isa:
                c.uleb();
                break;
            case DW_LNS_set_basic_block:
            case DW_LNS_set_prologue_end:
            case DW_LNS_set_epilogue_begin:
                break;
            default:
                // An opcode of a later version or a vendor's: the header
                // says how many operands to step over.
                for (unsigned i = 0; i < h.lengths[op - 1]; ++i)
                    c.uleb();
                break;
            }
        }
        if (c.failed())
            return false;
    }
    if (in_sequence)
        out.end_sequence(r.address);  // a program that stops without ending its sequence
    return true;
}

}  // namespace nmtonoi
