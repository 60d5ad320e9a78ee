#!/usr/bin/env python3
"""Times the ELF route, and beside it the listing route on the same firmware.

    python3 bench/bench_elf.py [--rows 5000000] [--small-rows 500000] [--runs 11] [--listing-big]
                               [--files A.elf B.elf ...] [--no-dies]

Builds the release preset if needed, writes a large and a small generated
firmware ELF file (gen_elf.py) to a temporary folder, and nm's listing of
one of them (the toolchain's nm -l -n, as a user would make it), and times
in turn, several runs each: nmtonoi on the large ELF file, and nmtonoi on
the ELF file and on the listing that are compared. Prints the medians, the
commands each route writes, and the peak resident memory of the ELF route
on the small and on the large file, with the memory per line row that the
difference gives.

Beside them, the tools that decode the same line table (readelf, objdump,
llvm-dwarfdump, where installed), each to /dev/null on the large file, and
the ELF route's time as a share of each. With --files, the ELF route and
readelf on each of those files too.

The routes are compared on the small file: nm -l -n takes time that grows
faster than the file, about 4 seconds on the small one and 18 minutes on
the large one. --listing-big compares them on the large file all the same.

Then the ELF route against readelf --debug-dump=info (which reads every
DIE, as the route does for its scopes) and --debug-dump=decodedline (which
runs every line table) on two files: the line-heavy generated one (the
small one), and a DIE-heavy one, this project's own sources compiled with
g++ -g -O1 into one program (--no-dies leaves it out). Two measures for
each: instructions, counted by valgrind --tool=callgrind (the same on a
busy machine), and processor time (user and system), medians of runs taken
in turn.
"""
import argparse
import glob
import os
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

from bench import ROOT, HERE, peak_kib, run


def count_commands(program, input_, tmp):
    """The commands of each kind that nmtonoi writes for the input."""
    run(f"exec {shlex.quote(program)} {input_}", tmp)
    stem = os.path.splitext(input_)[0][:8]
    with open(os.path.join(tmp, stem + ".noi"), "rb") as f:
        lines = f.read().split(b"\r\n")
    return {w: sum(1 for l in lines if l.startswith(w.encode() + b" "))
            for w in ("FILE", "LINE", "FUNCTION", "DEF", "SFUNC", "DEFS", "ENDF")}


def cpu_seconds(command, cwd):
    """The processor time, user and system, that a shell command takes."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def instructions(argv, cwd):
    """Instructions that argv executes, as callgrind counts them."""
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv], cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
    for line in out.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip())
    raise RuntimeError("callgrind gave no count")


def die_heavy(path, build):
    """This project's own sources compiled with g++ -g -O1 into one program."""
    sources = sorted(glob.glob(os.path.join(ROOT, "src", "**", "*.cpp"), recursive=True))
    subprocess.run(["g++", "-std=c++20", "-g", "-O1", "-I", os.path.join(ROOT, "src"),
                    "-I", os.path.join(build, "generated"), "-DNMTONOI_SIMD=1", *sources, "-lz", "-o", path],
                   check=True)


def against_readelf(program, files, runs, tmp):
    """The ELF route against readelf's two dumps on each file, in
    instructions and in processor time."""
    dumps = {"readelf info": ["readelf", "-W", "--debug-dump=info"],
             "readelf decodedline": ["readelf", "-W", "--debug-dump=decodedline"]}
    print("the ELF route against readelf: instructions (callgrind), and processor time "
          f"(medians of {runs} runs in turn)")
    for label, name in files.items():
        argv = {"ELF route": [program, name], **{k: v + [name] for k, v in dumps.items()}}
        counts = {k: instructions(a, tmp) for k, a in argv.items()}
        commands = {k: "exec " + " ".join(shlex.quote(x) for x in a) + " > /dev/null" for k, a in argv.items()}
        times = {k: [] for k in argv}
        for _ in range(runs):
            for k, c in commands.items():
                times[k].append(cpu_seconds(c, tmp))
        cpu = {k: statistics.median(t) for k, t in times.items()}
        size = os.path.getsize(os.path.join(tmp, name)) / 1e6
        print(f"  {label} ({name}, {size:.1f} MB)")
        for k in argv:
            share = "" if k == "ELF route" else \
                f"   ELF route / this: {counts['ELF route'] / counts[k]:.3f} instructions, " \
                f"{cpu['ELF route'] / cpu[k]:.3f} time"
            print(f"    {k:20} {counts[k] / 1e6:10.1f} M instructions {cpu[k] * 1000:8.1f} ms{share}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=5_000_000)
    parser.add_argument("--small-rows", type=int, default=500_000)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--listing-big", action="store_true",
                        help="compare the routes on the large file (nm -l -n alone takes minutes)")
    parser.add_argument("--nm", default=shutil.which("arm-none-eabi-nm") or "nm")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "nmtonoi"))
    parser.add_argument("--files", nargs="*", default=[], help="real ELF files to time against readelf")
    parser.add_argument("--no-dies", action="store_true", help="leave out the DIE-heavy file")
    args = parser.parse_args()

    if not os.path.exists(args.program):
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    args.program = os.path.abspath(args.program)
    program = shlex.quote(args.program)
    compared = "big" if args.listing_big else "small"
    label = {"big": "large", "small": "small"}[compared]

    with tempfile.TemporaryDirectory(prefix="nmtonoi-bench-elf-") as tmp:
        for name, rows in (("big", args.rows), ("small", args.small_rows)):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_elf.py"), os.path.join(tmp, name + ".elf"),
                            str(rows)], check=True)
        with open(os.path.join(tmp, compared + ".nl"), "wb") as listing:
            subprocess.run([args.nm, "-l", "-n", compared + ".elf"], cwd=tmp, check=True, stdout=listing,
                           env=dict(os.environ, LC_ALL="C"))
        jobs = {"ELF route, large": f"exec {program} big.elf"}
        if compared != "big":
            jobs[f"ELF route, {label}"] = f"exec {program} {compared}.elf"
        jobs[f"listing route, {label}"] = f"exec {program} {compared}.nl"
        decoders = {
            "readelf": "readelf -W --debug-dump=decodedline",
            "objdump": "objdump --dwarf=decodedline",
            "llvm-dwarfdump": "llvm-dwarfdump --debug-line",
        }
        for name, command in decoders.items():
            if shutil.which(command.split()[0]):
                jobs[name] = f"exec {command} big.elf > /dev/null"
        times = {name: [] for name in jobs}
        for command in jobs.values():  # warm the page cache once
            run(command, tmp)
        for _ in range(args.runs):  # interleaved, so drift hits all alike
            for name, command in jobs.items():
                times[name].append(run(command, tmp)[0])  # the time on the clock
        inputs = dict.fromkeys(("big.elf", compared + ".elf", compared + ".nl"))
        counts = {input_: count_commands(args.program, input_, tmp) for input_ in inputs}
        peak_big = peak_kib([args.program, "big.elf"], tmp)
        peak_small = peak_kib([args.program, "small.elf"], tmp)
        sizes = {n: os.path.getsize(os.path.join(tmp, n)) / 1e6 for n in inputs}

    rows = {"big": args.rows, "small": args.small_rows}
    print(f"large ELF file {sizes['big.elf']:.0f} MB, {args.rows} line rows; compared on the {label} one, "
          f"{sizes[compared + '.elf']:.1f} MB with {rows[compared]} rows, and its listing "
          f"{sizes[compared + '.nl']:.1f} MB; {args.runs} runs each, medians")
    elf = statistics.median(times["ELF route, large"])
    for name, t in times.items():
        share = f"   ELF route / {name}: {elf / statistics.median(t):.2f}" if name in decoders else ""
        print(f"  {name:22} {statistics.median(t) * 1000:8.0f} ms{share}")
    for input_, c in counts.items():
        print(f"  {input_:10} gives " + ", ".join(f"{n} {w}" for w, n in c.items()))
    per_row = (peak_big - peak_small) * 1024 / (args.rows - args.small_rows)
    print(f"peak resident memory of the ELF route: {peak_small / 1024:.1f} MiB with {args.small_rows} rows, "
          f"{peak_big / 1024:.1f} MiB with {args.rows}: {per_row:.1f} bytes per row, the file read whole included")

    with tempfile.TemporaryDirectory(prefix="nmtonoi-bench-elf-") as tmp:
        subprocess.run([sys.executable, os.path.join(HERE, "gen_elf.py"), os.path.join(tmp, "lines.elf"),
                        str(args.small_rows)], check=True)
        files = {"line-heavy": "lines.elf"}
        if not args.no_dies:
            die_heavy(os.path.join(tmp, "dies.elf"), os.path.dirname(args.program))
            files["DIE-heavy"] = "dies.elf"
        against_readelf(args.program, files, args.runs, tmp)

    for path in args.files:
        folder = os.path.dirname(os.path.abspath(path))
        with tempfile.TemporaryDirectory(prefix="nmtonoi-bench-elf-") as tmp:
            shutil.copy(path, os.path.join(tmp, "fw.elf"))
            pair = {"ELF route": f"exec {program} fw.elf",
                    "readelf": f"exec {decoders['readelf']} fw.elf > /dev/null"}
            t = {name: [] for name in pair}
            for command in pair.values():
                run(command, tmp)
            for _ in range(args.runs):
                for name, command in pair.items():
                    t[name].append(run(command, tmp)[0])
            a, b = statistics.median(t["ELF route"]), statistics.median(t["readelf"])
            print(f"{os.path.relpath(path, folder)}: ELF route {a * 1000:.2f} ms, readelf {b * 1000:.2f} ms, "
                  f"ratio {a / b:.2f}")



if __name__ == "__main__":
    main()
