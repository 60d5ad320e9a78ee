#!/usr/bin/env bash
# Rebuilds cpp_templates.nl: `nm -l -n` of a small C++ firmware for a
# Cortex-M3, built from cpp_templates.cpp by arm-none-eabi-g++. Its source
# folder is mapped to a deep folder on C:, as a real project's would be,
# and its mangled names are long: many lines pass 249 characters.
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

deep=C:/projects/customer_alpha_industrial_gateway/firmware/platform_abstraction_layer/peripheral_drivers/serial_communication/src
cd "$here"
arm-none-eabi-g++ -mcpu=cortex-m3 -mthumb -O1 -g -ffreestanding -fno-exceptions -fno-rtti \
    "-ffile-prefix-map=$here=$deep" "-ffile-prefix-map=$build=$deep/build" \
    -nostdlib -Wl,-e,Reset_Handler -o "$build/fw.elf" cpp_templates.cpp
LC_ALL=C arm-none-eabi-nm -l -n "$build/fw.elf" > cpp_templates.nl
