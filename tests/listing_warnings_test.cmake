# The warnings of the listing route on real listings of the example
# firmware, as the machine's own nm and the toolchain's write them: the
# toolchain's `nm -l -n` gives none, the others each name what is wrong
# with them, and none of them changes the status, standard output or the
# command file. Run with NMTONOI, NM (the machine's nm), ARM_NM, ELF (the
# example firmware), EXPECTED (its listing's command file) and BUILD.
file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")

set(no_location "fw.nl: no line of the listing holds a source location, so no FUNCTION or LINE is written (was it made with nm -l?)")
set(mapping "fw.nl: the listing holds Arm mapping symbols ($t, $d), as an nm that does not know Arm lists them, with the Thumb bit in function addresses (make it with the toolchain's nm, e.g. arm-none-eabi-nm)")

# case: the nm, its options, the warnings expected (a list, in order).
function(expect nm options)
  execute_process(COMMAND "${nm}" ${options} "${ELF}" OUTPUT_FILE "${BUILD}/fw.nl" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${nm} ${options} failed")
  endif()
  file(REMOVE "${BUILD}/fw.noi")
  execute_process(COMMAND "${NMTONOI}" fw.nl WORKING_DIRECTORY "${BUILD}"
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE warned)
  set(want)
  foreach(warning IN LISTS ARGN)
    string(APPEND want "nmtonoi: warning: ${warning}\n")
  endforeach()
  if(NOT status EQUAL 0 OR NOT said STREQUAL "" OR NOT EXISTS "${BUILD}/fw.noi")
    message(FATAL_ERROR "${nm} ${options}: status ${status}, said '${said}'")
  endif()
  if(NOT "${warned}" STREQUAL "${want}")
    message(FATAL_ERROR "${nm} ${options}: the warnings are\n${warned}\nnot\n${want}")
  endif()
endfunction()

expect("${ARM_NM}" "-l;-n")
file(READ "${BUILD}/fw.noi" written HEX)
file(READ "${EXPECTED}" expected HEX)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "the toolchain's listing did not give the example's command file")
endif()
expect("${ARM_NM}" "-n" "${no_location}")
expect("${NM}" "-l;-n" "${mapping}")
expect("${NM}" "-n" "${no_location}" "${mapping}")
file(REMOVE_RECURSE "${BUILD}")
