# Builds examples/cmake-firmware against the package installed in PREFIX,
# named with NmToNoi_DIR as its toolchain file wants. The example and the
# firmware's sources are copied to a folder whose name has a blank, and
# built in a folder inside the sources' folder, where both of the example's
# path maps fit. Its compiler and flags are those of
# examples/make-listing.sh, so its build must write the example ELF file's
# command file followed by the end file's lines, and the toolchain's nm
# must give the bundled example listing for it. Run with SOURCE_DIR, BUILD,
# GENERATOR, PREFIX and PACKAGEDIR (the CMake package's folder below
# PREFIX).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/project_build.cmake)
set(examples "${SOURCE_DIR}/examples")

set(copy "${BUILD}/my sources")
file(REMOVE_RECURSE "${copy}")
file(COPY "${examples}/firmware" "${examples}/cmake-firmware" DESTINATION "${copy}")
set(build "${copy}/firmware/build O1")
project_build("${copy}/cmake-firmware" "${build}" status said "-DNmToNoi_DIR=${PREFIX}/${PACKAGEDIR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${said}")
endif()

# The ELF route names each source by its drive path, and gives LINEs for
# each source.
file(STRINGS "${build}/firmware.noi" commands)
set(file)
set(lined)
foreach(command IN LISTS commands)
  if(command MATCHES "^FILE (.*)$")
    set(file "${CMAKE_MATCH_1}")
    if(NOT file MATCHES "^C:/proj/[^:]*$")
      message(FATAL_ERROR "firmware.noi names a source by another path than C:/proj/...: ${command}")
    endif()
  elseif(command MATCHES "^LINE ")
    list(APPEND lined "${file}")
  endif()
endforeach()
foreach(source app/main.c app/counter.c drivers/led.c)
  if(NOT "C:/proj/${source}" IN_LIST lined)
    file(READ "${build}/firmware.noi" text)
    message(FATAL_ERROR "firmware.noi has no LINE for ${source}:\n${text}")
  endif()
endforeach()

# The toolchain's nm, as the build found it, lists the bundled listing.
file(STRINGS "${build}/CMakeCache.txt" nm REGEX "^CMAKE_NM:")
string(REGEX REPLACE "^[^=]*=" "" nm "${nm}")
execute_process(COMMAND "${nm}" -l -n "${build}/firmware.elf" OUTPUT_FILE "${BUILD}/firmware.nl"
  RESULT_VARIABLE status)
read_hex("${BUILD}/firmware.nl" listing)
read_hex("${examples}/firmware.nl" bundled)
if(NOT status EQUAL 0 OR NOT listing STREQUAL bundled)
  file(READ "${BUILD}/firmware.nl" text)
  message(FATAL_ERROR "${nm} made another listing than examples/firmware.nl "
    "(rerun examples/make-listing.sh if the compiler changed):\n${text}")
endif()

read_hex("${build}/firmware.noi" commands)
read_hex("${examples}/firmware.elf.noi.expected" expected)
# The end file's lines as nmtonoi copies them, each ending in CR LF.
file(READ "${examples}/cmake-firmware/end.noi" end)
string(REPLACE "\n" "\r\n" end "${end}")
string(HEX "${end}" end)
if(NOT commands STREQUAL "${expected}${end}")
  file(READ "${build}/firmware.noi" text)
  message(FATAL_ERROR "firmware.noi is not the example ELF file's command file and end file:\n${text}")
endif()
file(REMOVE_RECURSE "${BUILD}")
