#!/usr/bin/env python3
"""Writes a seeded, realistic symbol listing of about the given size.

Lines look like those of `nm -l -n` on a 32-bit firmware image: addresses
rising, mostly t lines with locations, some T, B and other letters, and
some lines without a location, over a few hundred source files.
"""
import random
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_listing.py OUTPUT MEGABYTES")
    out, size = sys.argv[1], int(float(sys.argv[2]) * 1000 * 1000)
    rng = random.Random(1404)
    dirs = ["C:/proj/src", "C:/proj/lib/net", "C:/proj/lib/fs", "C:/proj/drivers/usb",
            "C:/proj/drivers/spi", "C:/proj/rtos/kernel", "C:/tools/gcc/libc/string"]
    files = [f"{rng.choice(dirs)}/{name}_{i}.c"
             for i, name in enumerate(rng.choice(["task", "uart", "crc", "heap", "sched", "buf"])
                                      for _ in range(300))]
    words = ["init", "read", "write", "poll", "handle", "update", "flush", "reset", "config"]
    addr = 0x08000000
    written = 0
    with open(out, "w", newline="\n") as f:
        block = []
        while written < size:
            file = rng.choice(files)
            line = rng.randint(1, 3000)
            func = f"{rng.choice(words)}_{rng.choice(words)}_{rng.randint(0, 999)}"
            # A function: its T line, then its line symbols from one file,
            # then now and then a variable, a constant or a stub.
            block.append(f"{addr:08x} T {func}\t{file}:{line}\n")
            for _ in range(rng.randint(1, 7)):
                addr += rng.choice((2, 2, 4, 6, 8))
                line += rng.choice((0, 1, 1, 1, 2, 3, -1))
                block.append(f"{addr:08x} t {func}\t{file}:{max(line, 1)}\n")
            r = rng.random()
            if r < 0.35:
                kind = rng.choice("BBbdDr")
                block.append(f"{0x20000000 + addr % 0x10000:08x} {kind} {func}_state\t{file}:{line}\n")
            elif r < 0.45:
                block.append(f"{addr:08x} W {func}_weak\t{file}:{line}\n")
            elif r < 0.60:
                block.append(f"{addr:08x} T __{func}_veneer\n")
            elif r < 0.65:
                block.append(f"         U ext_{func}\n")
            addr += 4
            if len(block) >= 4096:
                text = "".join(block)
                f.write(text)
                written += len(text)
                block = []
        text = "".join(block)
        f.write(text)


if __name__ == "__main__":
    main()
