# Builds tests/data/scopes/small_main.c and small_other.c with SDCC into an
# ELF file for MODEL (hc08 or s08), whose symbol table calls every symbol a
# function in the wrong section, and checks the ELF route's LINE commands
# and scopes on it against readelf (elf_check scopes). Run with SOURCE_DIR,
# BUILD, SDCC, READELF, CHECK, NMTONOI and MODEL.
# The sources are copied and compiled by their names alone: SDCC writes
# the path it is given into the debug information as it stands, and
# readelf's dump of a line table cuts rows of a long path short.
set(src "${SOURCE_DIR}/tests/data/scopes")
file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")
file(COPY "${src}/small_main.c" "${src}/small_other.c" DESTINATION "${BUILD}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status ERROR_VARIABLE said
    OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}${said}")
  endif()
  if(out)
    message(STATUS "${out}")
  endif()
endfunction()

run("${SDCC}" -m${MODEL} --debug --out-fmt-elf -c small_other.c -o other.rel)
run("${SDCC}" -m${MODEL} --debug --out-fmt-elf small_main.c other.rel -o fw.elf)
run("${CHECK}" scopes "${NMTONOI}" "${READELF}" "${BUILD}/fw.elf" "${BUILD}/check")
file(REMOVE_RECURSE "${BUILD}")
