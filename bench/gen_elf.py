#!/usr/bin/env python3
"""Writes a large firmware-like ELF file for the ELF route's benchmark.

    python3 bench/gen_elf.py OUT ROWS [--units 300]

A 32-bit little-endian Arm executable: .text with a global function every
20 line rows, .bss with some globals, and DWARF 4 debug information of
UNITS compilation units, each with a line program of one sequence that
gives ROWS / UNITS statement rows in address order, and a compile-unit DIE
naming its directory, line program and code range, so that nm -l can find
the line of each symbol too. Seeded by nothing: the same arguments give the
same bytes.
"""
import argparse
import struct

TEXT = 0x08000000
BSS = 0x20000000
# Special opcodes for line base -5, range 14, opcode base 13:
# (line advance, address advance) -> opcode.
def special(line, address):
    return (line + 5) + 14 * address + 13

PATTERN = bytes([special(1, 2), special(2, 4), special(-1, 2), special(3, 6)])  # 14 bytes of code


def uleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | 0x80 if v else b)
        if not v:
            return bytes(out)


def line_unit(index, rows, address):
    files = b"".join(s.encode() + b"\0" + uleb(d) + b"\0\0" for s, d in
                     ((f"module{index:04}.c", 1), (f"module{index:04}.h", 2)))
    # Instructions of one byte, one operation each, statements, line base -5,
    # line range 14, opcode base 13, and the operands of opcodes 1 to 12.
    header = bytes([1, 1, 1, 0xFB, 14, 13]) + bytes([0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1])
    header += b"src\0include\0\0" + files + b"\0"
    reps, extra = divmod(rows - 1, len(PATTERN))
    program = b"\0\x05\x02" + struct.pack("<I", address) + b"\x01"  # set_address, copy
    program += PATTERN * reps + PATTERN[:extra]
    code = 2 + 14 * reps + sum((2, 4, 2, 6)[:extra])
    program += b"\x02" + uleb(2) + b"\0\x01\x01"  # advance_pc 2, end_sequence
    body = struct.pack("<H", 4) + struct.pack("<I", len(header)) + header + program
    return struct.pack("<I", len(body)) + body, code + 2


ABBREV = (uleb(1) + uleb(0x11) + b"\0"  # DW_TAG_compile_unit, no children
          + uleb(0x03) + uleb(0x08)     # DW_AT_name, string
          + uleb(0x1b) + uleb(0x08)     # DW_AT_comp_dir, string
          + uleb(0x11) + uleb(0x01)     # DW_AT_low_pc, addr
          + uleb(0x12) + uleb(0x06)     # DW_AT_high_pc, data4 (a length)
          + uleb(0x10) + uleb(0x17)     # DW_AT_stmt_list, sec_offset
          + b"\0\0\0")


def info_unit(index, low, length, stmt):
    body = struct.pack("<HIB", 4, 0, 4) + uleb(1) + f"src/module{index:04}.c\0".encode()
    body += b"C:/proj\0" + struct.pack("<III", low, length, stmt)
    return struct.pack("<I", len(body)) + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("rows", type=int)
    parser.add_argument("--units", type=int, default=300)
    args = parser.parse_args()

    line, info = bytearray(), bytearray()
    symbols = []  # (name, value, size, info, shndx)
    address = TEXT
    per_unit = max(args.rows // args.units, 2)
    for u in range(args.units):
        unit, code = line_unit(u, per_unit, address)
        info += info_unit(u, address, code, len(line))
        line += unit
        # A function every 20 rows: 70 bytes of code, as the pattern goes.
        for k in range(0, code, 70):
            symbols.append((f"m{u:04}_f{k // 70}", address + k + 1, 70, 0x12, 1))
        address += (code + 3) & ~3
    text_size = address - TEXT
    for i in range(len(symbols) // 10):
        symbols.append((f"var{i}", BSS + 4 * i, 4, 0x11, 2))

    strtab = bytearray(b"\0")
    symtab = bytearray(16)
    for name, value, size, info_, shndx in symbols:
        symtab += struct.pack("<IIIBBH", len(strtab), value, size, info_, 0, shndx)
        strtab += name.encode() + b"\0"

    # name, type, flags, addr, bytes or NOBITS size, link, entsize
    sections = [
        (".text", 1, 6, TEXT, bytes(text_size), 0, 0),
        (".bss", 8, 3, BSS, len(symbols) * 4, 0, 0),
        (".debug_info", 1, 0, 0, bytes(info), 0, 0),
        (".debug_abbrev", 1, 0, 0, ABBREV, 0, 0),
        (".debug_line", 1, 0, 0, bytes(line), 0, 0),
        (".symtab", 2, 0, 0, bytes(symtab), 7, 16),
        (".strtab", 3, 0, 0, bytes(strtab), 0, 0),
    ]
    shstrtab = bytearray(b"\0")
    names = []
    for s in sections + [(".shstrtab",)]:
        names.append(len(shstrtab))
        shstrtab += s[0].encode() + b"\0"
    sections.append((".shstrtab", 3, 0, 0, bytes(shstrtab), 0, 0))

    data = bytearray(52)
    headers = [bytes(40)]
    for (name, type_, flags, addr, content, link, entsize), name_at in zip(sections, names):
        data += bytes(-len(data) % 4)
        offset = len(data)
        if type_ == 8:
            size = content
        else:
            size = len(content)
            data += content
        headers.append(struct.pack("<IIIIIIIIII", name_at, type_, flags, addr, offset, size, link, 0, 4, entsize))
    data += bytes(-len(data) % 4)
    shoff = len(data)
    data += b"".join(headers)
    ident = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
    data[0:52] = ident + struct.pack("<HHIIIIIHHHHHH", 2, 40, 1, TEXT + 1, 0, shoff, 0x5000000, 52, 0, 0,
                                     40, len(headers), len(headers) - 1)
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
