#!/bin/bash
# make-listing.sh - build the example firmware and write its symbol
# listing (nm -l -n) to firmware.nl next to this script, and the ELF file
# itself to firmware.elf for the ELF route.
# Works from any current directory; the build happens in a temporary
# folder that is removed afterwards.
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
fw="$here/firmware"
out="$here/firmware.nl"
elf="$here/firmware.elf"

CC=${CC:-arm-none-eabi-gcc}
NM=${NM:-arm-none-eabi-nm}

build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

# Compile from inside the firmware folder with relative file names, and
# map both the firmware folder and the build folder onto fixed names so
# no path of this machine ends up in the debug info.
CFLAGS="-mcpu=cortex-m3 -mthumb -g -O1 -ffreestanding -fno-common
 -ffunction-sections -fdata-sections
 -fdebug-prefix-map=$fw=C:/proj -ffile-prefix-map=$fw=C:/proj
 -fdebug-prefix-map=$build=C:/proj/build -ffile-prefix-map=$build=C:/proj/build"

cd "$fw"
for src in app/main.c app/counter.c drivers/led.c; do
    obj="$build/$(basename "${src%.c}").o"
    # shellcheck disable=SC2086
    "$CC" $CFLAGS -c "$src" -o "$obj"
done

# shellcheck disable=SC2086
"$CC" -mcpu=cortex-m3 -mthumb -nostdlib -nostartfiles \
    -T "$fw/firmware.ld" -Wl,--build-id=none \
    -o "$build/firmware.elf" \
    "$build/main.o" "$build/counter.o" "$build/led.o"

LC_ALL=C "$NM" -l -n "$build/firmware.elf" > "$out"

cp "$build/firmware.elf" "$elf"

for f in "$out" "$elf"; do
    if grep -q -a -e /work -e /tmp -e "$fw" -e "$build" "$f"; then
        echo "make-listing.sh: a local path leaked into $f" >&2
        exit 1
    fi
done
echo "wrote $out ($(wc -l < "$out") lines) and $elf"
