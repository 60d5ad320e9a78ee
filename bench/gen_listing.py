#!/usr/bin/env python3
"""Writes a seeded, realistic symbol listing of about the given size.

    gen_listing.py OUTPUT MEGABYTES

The lines look like those of `nm -l -n` on a 32-bit firmware image, sorted
by address: the undefined symbols first, then the code of a few hundred
compilation units (each function's T line and the t lines of its code,
some of them from inline functions in headers, so the file changes back
and forth), stubs without a location, read-only data, and last the
variables (D, d, B, b) of all units, whose files change from line to line.
About 70% of the lines are t lines.
"""
import random
import sys

WORDS = ["init", "read", "write", "poll", "handle", "update", "flush", "reset", "config", "start"]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_listing.py OUTPUT MEGABYTES")
    out, size = sys.argv[1], int(float(sys.argv[2]) * 1000 * 1000)
    rng = random.Random(1404)
    dirs = ["C:/proj/src", "C:/proj/lib/net", "C:/proj/lib/fs", "C:/proj/drivers/usb",
            "C:/proj/drivers/spi", "C:/proj/rtos/kernel", "C:/proj/bsp/board"]
    units = [f"{rng.choice(dirs)}/{rng.choice(['task', 'uart', 'crc', 'heap', 'sched', 'buf'])}_{i}.c"
             for i in range(300)]
    headers = [f"C:/proj/include/{name}.h" for name in ("list", "atomic", "regs", "bits", "ring")]

    def name():
        return f"{rng.choice(WORDS)}_{rng.choice(WORDS)}_{rng.randint(0, 9999)}"

    lines = []
    written = 0

    def emit(text):
        nonlocal written
        lines.append(text)
        written += len(text)
    for _ in range(rng.randint(20, 60)):
        emit(f"         U ext_{name()}\n")
    addr = 0x08000000
    variables = []
    # Code takes most of the listing; the variables and tables the rest.
    while written < size * 0.86:
        unit = rng.choice(units)
        for _ in range(rng.randint(1, 20)):
            func, line = name(), rng.randint(1, 3000)
            emit(f"{addr:08x} T {func}\t{unit}:{line}\n")
            for _ in range(rng.randint(1, 6)):
                addr += rng.choice((2, 2, 4, 6, 8))
                if rng.random() < 0.05:  # code of an inline function
                    emit(f"{addr:08x} t {func}\t{rng.choice(headers)}:{rng.randint(1, 400)}\n")
                else:
                    line = max(1, line + rng.choice((0, 1, 1, 1, 2, 3, -1)))
                    emit(f"{addr:08x} t {func}\t{unit}:{line}\n")
            addr += 4
            r = rng.random()
            if r < 0.05:
                emit(f"{addr:08x} T __{func}_veneer\n")
                addr += 8
            elif r < 0.10:
                emit(f"{addr:08x} W {func}_hook\t{unit}:{line}\n")
            if rng.random() < 0.45:
                variables.append((rng.choice("DdBbBb"), f"{func}_state", unit, line))
    for _ in range(len(variables) // 10):
        emit(f"{addr:08x} r {name()}_table\t{rng.choice(units)}:{rng.randint(1, 3000)}\n")
        addr += 16
    addr = 0x20000000
    for kind, var, unit, line in sorted(variables, key=lambda v: "DdBb".index(v[0].upper()) // 2):
        emit(f"{addr:08x} {kind} {var}\t{unit}:{line}\n")
        addr += 4
    with open(out, "w", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
