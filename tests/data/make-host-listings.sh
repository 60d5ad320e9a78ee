#!/usr/bin/env bash
# Rebuilds host64.nl and host.o.nl: `nm -l -n` of a 64-bit host program and
# of its relocatable object, as the host's gcc and nm make them. Source
# paths are mapped to C:/p so the listings do not depend on this folder.
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

CFLAGS="-g -gdwarf-4 -O0 -fdebug-prefix-map=$here=C:/p"
cd "$here"
gcc $CFLAGS -c host.c -o "$build/host.o"
gcc $CFLAGS -c host_timer.c -o "$build/host_timer.o"
gcc -o "$build/host64" "$build/host.o" "$build/host_timer.o"

LC_ALL=C nm -l -n "$build/host64" > host64.nl
LC_ALL=C nm -l -n "$build/host.o" > host.o.nl
