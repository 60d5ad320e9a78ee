#!/usr/bin/env bash
# Builds everything and runs every test: the tests, the same tests under the
# sanitizers, each fuzz target for its time budget, and the end-to-end tests
# on the Windows program under Wine. Installs the Debian packages that this
# needs when they are missing (as root; otherwise it names them and stops).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ clang googletest libgtest-dev
          g++-mingw-w64-x86-64-posix wine wine64
          gcc-arm-none-eabi binutils-arm-none-eabi
          gcc-m68k-linux-gnu binutils-m68k-linux-gnu gcc-riscv64-unknown-elf)
missing=()
for pkg in "${packages[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "all.sh: please install: ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
# The sanitizer and libFuzzer runtimes that go with the clang installed.
rt="libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
if ! dpkg -s "$rt" >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "all.sh: please install: $rt" >&2; exit 1; }
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$rt"
fi

cmake --workflow --preset dev
cmake --workflow --preset asan
cmake --workflow --preset fuzz
cmake --workflow --preset windows
cmake --workflow --preset wine
