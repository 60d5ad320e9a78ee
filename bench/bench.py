#!/usr/bin/env python3
"""Times nmtonoi against the floor and against awk, on the same listing.

    python3 bench/bench.py [--size-mb 200] [--runs 11] [--against OTHER [--older-line-rule]] [--callgrind]

Builds the release preset if needed, writes seeded listings to a temporary
folder, and runs in turn, several times each: nmtonoi converting the
listing; cat copying it to a file (on Linux inside the kernel, without
reading a byte into the process); and the awk program in
convert.awk doing the same conversion of B, T and t lines; dd copying it
with reads and writes of 64 KiB, which is what cat does where the system
cannot copy a file inside the kernel. Prints the
medians with the fastest and slowest run of each, the ratios, and
nmtonoi's peak resident memory on a small and on
the large listing.

With --against, a second nmtonoi (a build of an earlier commit, say) is
timed in the same runs on the same listing, its output is checked to be
byte-identical, and its peak memory is shown beside the first one's, and
the medians of the processor time each took (user and system, which other
work on the machine moves less than the time on the clock). With
--older-line-rule as well, the other build may predate the rule that the
first t line after a FILE command writes its LINE even when its number
repeats the last LINE's: its output may then lack exactly such LINE
commands, and nothing else may differ.

With --callgrind, the instructions each nmtonoi runs on the small listing
are counted under valgrind's callgrind: a figure that does not move with
the machine's load.
"""
import argparse
import filecmp
import os
import re
import resource
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run(command, cwd):
    """Runs a shell command to its end, once what was written before is on
    disk; returns the seconds on the clock and the processor seconds it
    took.

    Through the shell, so that creating and emptying an output file is timed
    for every contender alike."""
    os.sync()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def instructions(argv, cwd):
    """The instructions argv runs, counted by callgrind."""
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv], cwd=cwd,
                         check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(re.search(r"refs:\s+([\d,]+)", out.stderr).group(1).replace(",", ""))


def peak_kib(argv, cwd):
    """Peak resident memory of argv, measured by GNU time: a child forked
    from this script would count the script's own memory too."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], cwd=cwd, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=float, default=200)
    parser.add_argument("--small-mb", type=float, default=10)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "nmtonoi"))
    parser.add_argument("--against", help="another nmtonoi to time side by side and compare output with")
    parser.add_argument("--older-line-rule", action="store_true",
                        help="the --against build writes no first LINE after a FILE when it repeats the last one")
    parser.add_argument("--callgrind", action="store_true",
                        help="count the instructions of each nmtonoi on the small listing under callgrind")
    args = parser.parse_args()

    if not os.path.exists(args.program):
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    awk = "mawk" if subprocess.run(["sh", "-c", "command -v mawk"], stdout=subprocess.DEVNULL).returncode == 0 else "awk"

    with tempfile.TemporaryDirectory(prefix="nmtonoi-bench-") as tmp:
        big = os.path.join(tmp, "big.nl")
        small = os.path.join(tmp, "small.nl")
        for path, size in ((big, args.size_mb), (small, args.small_mb)):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_listing.py"), path, str(size)], check=True)
        megabytes = os.path.getsize(big) / 1e6

        q = shlex.quote
        jobs = {
            "nmtonoi": f"exec {q(args.program)} ../big.nl",
            "cat": "exec cat ../big.nl > copy.nl",
            "dd": "exec dd if=../big.nl of=copy.nl bs=64K status=none",
            awk: f"exec {awk} -f {q(os.path.join(HERE, 'convert.awk'))} ../big.nl > awk.noi",
        }
        if args.against:
            jobs["against"] = f"exec {q(args.against)} ../big.nl"
        # Each contender writes in a folder of its own.
        for name in jobs:
            os.mkdir(os.path.join(tmp, name))
        times = {name: [] for name in jobs}
        cpu = {name: [] for name in jobs}
        for name, command in jobs.items():  # warm the page cache once
            run(command, os.path.join(tmp, name))
        # Interleaved, so that drift hits all alike, and in an order turned
        # by one each round. A contender that runs while the writeback of
        # what the one before it wrote is still going pays for it, so each
        # run starts after a sync, which is not timed.
        order = list(jobs)
        for round_ in range(args.runs):
            for name in order[round_ % len(order):] + order[:round_ % len(order)]:
                wall, processor = run(jobs[name], os.path.join(tmp, name))
                times[name].append(wall)
                cpu[name].append(processor)
        peak_big = peak_kib([args.program, big], tmp)
        peak_small = peak_kib([args.program, small], tmp)
        if args.against:
            against_peaks = (peak_kib([args.against, small], tmp), peak_kib([args.against, big], tmp))
            identical = same_output(args.program, args.against, big, tmp, args.older_line_rule)
        if args.callgrind:
            counted = {"nmtonoi": instructions([args.program, small], os.path.join(tmp, "nmtonoi"))}
            if args.against:
                counted["against"] = instructions([args.against, small], os.path.join(tmp, "against"))

    median = {name: statistics.median(t) for name, t in times.items()}
    print(f"listing: {megabytes:.0f} MB, {args.runs} runs each, medians")
    for name, m in median.items():
        low, high = min(times[name]), max(times[name])
        print(f"  {name:8} {m * 1000:8.0f} ms  {megabytes / m:7.0f} MB/s   spread {low * 1000:.0f}-{high * 1000:.0f} ms")
    print(f"nmtonoi / dd:   {median['nmtonoi'] / median['dd']:.2f}  (the floor: dd reads and writes every "
          "byte through the process, as the converter must)")
    print(f"nmtonoi / cat:  {median['nmtonoi'] / median['cat']:.2f}  (cat may copy inside the kernel, "
          "reading no byte)")
    print(f"{awk} / nmtonoi: {median[awk] / median['nmtonoi']:.2f}")
    print(f"peak resident memory of nmtonoi: {peak_small / 1024:.2f} MiB on {args.small_mb:.0f} MB, "
          f"{peak_big / 1024:.2f} MiB on {megabytes:.0f} MB  (target at most 4 MiB, the same for both)")
    cpu_median = {name: statistics.median(t) for name, t in cpu.items()}
    print("processor time (user and system), medians")
    for name, m in cpu_median.items():
        print(f"  {name:8} {m * 1000:8.0f} ms   spread {min(cpu[name]) * 1000:.0f}-{max(cpu[name]) * 1000:.0f} ms")
    if args.callgrind:
        for name, count in counted.items():
            print(f"instructions of {name} on {args.small_mb:.0f} MB: {count:,}")
    if args.against:
        print(f"nmtonoi / against: {median['nmtonoi'] / median['against']:.3f}, "
              f"processor time {cpu_median['nmtonoi'] / cpu_median['against']:.3f}")
        if args.callgrind:
            print(f"instructions nmtonoi / against: {counted['nmtonoi'] / counted['against']:.3f}")
        print(f"peak resident memory of against: {against_peaks[0] / 1024:.2f} MiB on {args.small_mb:.0f} MB, "
              f"{against_peaks[1] / 1024:.2f} MiB on {megabytes:.0f} MB")
        print("output: " + identical)
        if identical == "DIFFERENT":
            sys.exit(1)


def same_output(program, other, listing, tmp, older_line_rule):
    """Converts the listing with each program in a folder of its own and
    compares the two command files byte for byte; with older_line_rule,
    also line by line, passing over the LINE commands right after a FILE
    command that only the first has. Returns what was found."""
    outputs = []
    for name, argv0 in (("first", program), ("second", other)):
        folder = os.path.join(tmp, name)
        os.mkdir(folder)
        subprocess.run([argv0, listing], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        outputs.append(os.path.join(folder, os.path.splitext(os.path.basename(listing))[0] + ".noi"))
    found = "byte-identical" if filecmp.cmp(outputs[0], outputs[1], shallow=False) else "DIFFERENT"
    if found == "DIFFERENT" and older_line_rule:
        extra = lines_only_after_file(outputs[0], outputs[1])
        if extra is not None:
            found = f"identical but for {extra} first LINE commands after a FILE command, which the other build lacks"
    for path in outputs:
        os.remove(path)
    return found


def lines_only_after_file(first, second):
    """How many first LINE commands after a FILE command the first command
    file has over the second, where nothing else differs; None otherwise."""
    extra = 0
    first_line_after_file = False
    with open(first, "rb") as a, open(second, "rb") as b:
        other = b.readline()
        for line in a:
            if line == other:
                other = b.readline()
            elif not (line.startswith(b"LINE ") and first_line_after_file):
                return None
            else:
                extra += 1
            if line.startswith(b"FILE "):
                first_line_after_file = True
            elif line.startswith(b"LINE "):
                first_line_after_file = False
        return extra if other == b"" else None


if __name__ == "__main__":
    main()
