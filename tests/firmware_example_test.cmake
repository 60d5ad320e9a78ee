# Builds examples/cmake-firmware against the package installed in PREFIX.
# Its compiler and flags are those of examples/make-listing.sh, so its
# build must write the bundled example listing beside the ELF file, and the
# example's command file followed by the end file's lines. Run with
# SOURCE_DIR, BUILD, GENERATOR and PREFIX.
include(${CMAKE_CURRENT_LIST_DIR}/project_build.cmake)
set(examples "${SOURCE_DIR}/examples")

project_build("${examples}/cmake-firmware" "${BUILD}" status said "-DCMAKE_PREFIX_PATH=${PREFIX}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${said}")
endif()

read_hex("${BUILD}/firmware.nl" listing)
read_hex("${examples}/firmware.nl" bundled)
if(NOT listing STREQUAL bundled)
  file(READ "${BUILD}/firmware.nl" text)
  message(FATAL_ERROR "the compiler made another listing than examples/firmware.nl "
    "(rerun examples/make-listing.sh if the compiler changed):\n${text}")
endif()

read_hex("${BUILD}/firmware.noi" commands)
read_hex("${examples}/firmware.noi.expected" expected)
# The end file's lines as nmtonoi copies them, each ending in CR LF.
file(READ "${examples}/cmake-firmware/end.noi" end)
string(REPLACE "\n" "\r\n" end "${end}")
string(HEX "${end}" end)
if(NOT commands STREQUAL "${expected}${end}")
  file(READ "${BUILD}/firmware.noi" text)
  message(FATAL_ERROR "firmware.noi is not the example's command file and end file:\n${text}")
endif()
file(REMOVE_RECURSE "${BUILD}")
