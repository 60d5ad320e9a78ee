#!/usr/bin/env bash
# Builds everything and runs every test, stage by stage: each stage is a
# workflow preset. Every stage runs even when an earlier one failed, so one
# failure hides nothing; a table at the end shows how each went, and the
# status is 1 when any failed. Installs the Debian packages that the stages
# need when they are missing (as root; otherwise it names them and stops).
set -uo pipefail
cd "$(dirname "$0")/.."

# What the stages need. The sanitizer and libFuzzer runtimes that go with
# the clang installed (libclang-rt-N-dev) are added below.
packages=(cmake g++ libgtest-dev mandoc dpkg-dev zlib1g-dev
          clang lld
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
          gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
          gcc-avr avr-libc binutils-avr
          gcc-m68k-linux-gnu binutils-m68k-linux-gnu gcc-riscv64-unknown-elf
          sdcc)

# In order: windows builds the program that wine tests, and package the ZIP
# that wine tests.
stages=(dev portable asan fuzz windows package wine)

logs=build/logs
mkdir -p "$logs"

# Installs whichever of the named packages are missing, its output in a log.
install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "all.sh: please install: ${missing[*]}" >&2
        exit 1
    fi
    echo "all.sh: installing ${missing[*]} (the first run takes about a minute; output in $logs/packages.log)"
    if ! { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"; } \
            >>"$logs/packages.log" 2>&1; then
        tail -n 20 "$logs/packages.log" >&2
        echo "all.sh: installing failed; see $logs/packages.log" >&2
        exit 1
    fi
}
install_missing "${packages[@]}"
install_missing "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"

# The test counts of a stage's log, as ctest gives them.
test_counts() {
    local summary skipped
    summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
    [ -n "$summary" ] || { echo "-"; return; }
    skipped=$(grep -c '(Skipped)$' "$1")
    echo "$summary, $skipped skipped"
}

results=()
failed=0
for stage in "${stages[@]}"; do
    echo "=== $stage"
    start=$SECONDS
    cmake --workflow --preset "$stage" 2>&1 | tee "$logs/$stage.log"
    if [ "${PIPESTATUS[0]}" -eq 0 ]; then
        result=passed
    else
        result=FAILED
        failed=1
    fi
    results+=("$(printf '%-10s %-7s %5ss  %s' "$stage" "$result" $((SECONDS - start)) \
        "$(test_counts "$logs/$stage.log")")")
done

echo
printf '%-10s %-7s %6s  %s\n' stage result time tests
printf '%s\n' "${results[@]}"
[ "$failed" -eq 0 ] || echo "all.sh: a stage failed; its output is in $logs/"
exit "$failed"
