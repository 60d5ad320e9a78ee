#!/usr/bin/env python3
"""Times the ELF route on the generated attack files, each at two sizes.

    python3 bench/bench_elf_attacks.py [--scale 1] [--runs 7]

Each attack file (tests/elf_attacks.cpp, written by the elf_attack_file
program of the dev build's tests) is made at a size n and at a larger n
that makes a file about 4 times as large (4 n, or 2 n where the file
grows with the square of n). The two are converted in turn, several runs
each; the script prints the medians, the ratio of the times (about 4
where the work is linear in the file, 16 where it grows with the square),
the peak resident memory of each run beside the file's size, and the
memory above a run on an empty-bodied file as a multiple of the input.
The path-switches, many-long-paths, shared-name and tail-names files
would write hundreds of times their size: both sizes are refused, before
any command is written.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import tempfile

from bench import ROOT, peak_kib, run

# The attacks, the n each is generated at (times --scale), and the factor
# of the larger n.
ATTACKS = {
    "abbrev-units": (2_000, 4),
    "empty-attributes": (400, 2),
    "sequences-at-0": (4_000, 4),
    "file-switches": (50_000, 4),
    "file-list": (1_000_000, 4),
    "long-names": (20_000, 4),
    # Command files of hundreds of times the file, refused at both sizes.
    "path-switches": (25_000, 4),
    "many-long-paths": (2_000, 4),
    "shared-name": (20_000, 4),
    # Names entering one string of 100,000 bytes at places of their own;
    # refused, but only after each name has been looked at and ordered.
    "tail-names": (4_000, 4),
    "tail-names-at-one-address": (4_000, 4),
}


def converting(program, name):
    """The command that converts one attack file: its status is 0, or 1
    where the file is refused, with the message that says why."""
    return f"{shlex.quote(program)} {name} > /dev/null || test $? -eq 1"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "nmtonoi"))
    parser.add_argument("--generator", default=os.path.join(ROOT, "build", "dev", "tests", "elf_attack_file"))
    args = parser.parse_args()

    if not os.path.exists(args.program):
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)

    print(f"{'attack':16} {'n':>9} {'input':>10} {'median s':>9} {'ratio':>7} {'peak KiB':>9} {'memory/input':>12}")
    with tempfile.TemporaryDirectory(prefix="nmtonoi-attacks-") as tmp:
        for kind, (base, factor) in ATTACKS.items():
            sizes = [int(base * args.scale), int(base * args.scale) * factor]
            names = []
            for n in sizes:
                name = f"{kind}-{n}.elf"
                subprocess.run([args.generator, kind, str(n), os.path.join(tmp, name)], check=True)
                names.append(name)
            times = {name: [] for name in names}
            for name in names:  # warm the page cache once
                run(converting(args.program, name), tmp)
            for _ in range(args.runs):
                for name in names:
                    times[name].append(run(converting(args.program, name), tmp)[0])  # the time on the clock
            medians = [statistics.median(times[name]) for name in names]
            # The program's own floor: the memory of a run on the small file
            # less what it takes beyond it on the large.
            peaks = [peak_kib(["sh", "-c", converting(args.program, name)], tmp) for name in names]
            inputs = [os.path.getsize(os.path.join(tmp, name)) for name in names]
            growth = (peaks[1] - peaks[0]) * 1024 / (inputs[1] - inputs[0])
            for i, (n, name) in enumerate(zip(sizes, names)):
                ratio = f"{medians[1] / medians[0]:7.2f}" if i == 1 else ""
                per_input = f"{growth:12.2f}" if i == 1 else ""
                print(f"{kind:16} {n:9} {inputs[i]:10} {medians[i]:9.4f} {ratio:>7} {peaks[i]:9} {per_input:>12}")


if __name__ == "__main__":
    main()
