# The ZIP of the Windows program that `cpack` made: one folder named like
# the ZIP, holding the program, its documents and the example they link to;
# the program unpacked from it converts the example listing under Wine. Run
# with ZIP (the expected path of the ZIP), TOP (its folder), WINE,
# SOURCE_DIR, MANDOC and VERSION, in the environment of the Wine tests.
include(${CMAKE_CURRENT_LIST_DIR}/readme_links.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manual_html.cmake)
if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "${ZIP} is missing: make it with cmake --workflow --preset package")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ZIP}"
  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ZIP cannot be listed: ${status}")
endif()
string(REGEX MATCHALL "[^\n]*[^/\n](\n|$)" files "${listed}")
list(TRANSFORM files STRIP)
list(SORT files)
set(want LICENSE NMTONOI.HTM README.md examples/firmware.elf examples/firmware.elf.noi.expected examples/firmware.nl
  examples/firmware.noi.expected nmtonoi.exe)
list(TRANSFORM want PREPEND "${TOP}/")
if(NOT files STREQUAL want)
  message(FATAL_ERROR "the ZIP holds\n  ${files}\nnot\n  ${want}")
endif()

# A short path of its own: Windows programs, and Wine, balk at long ones.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE)
function(fail)
  file(REMOVE_RECURSE "${root}")
  message(FATAL_ERROR ${ARGN})
endfunction()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${root}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("the ZIP cannot be unpacked: ${status}")
endif()
check_readme_links("${root}/${TOP}/README.md" message)
if(message)
  fail("${message}")
endif()
# Beside nmtonoi.exe, where its usage text says to look.
check_manual_html("${root}/${TOP}/NMTONOI.HTM" message)
if(message)
  fail("${message}")
endif()

file(MAKE_DIRECTORY "${root}/work")
execute_process(COMMAND "${WINE}" "${root}/${TOP}/nmtonoi.exe" "../${TOP}/examples/firmware.nl"
  WORKING_DIRECTORY "${root}/work" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("the program from the ZIP ended with ${status}")
endif()
file(READ "${SOURCE_DIR}/examples/firmware.noi.expected" want HEX)
file(READ "${root}/work/firmware.noi" got HEX)
if(NOT want STREQUAL got)
  fail("the program from the ZIP wrote another firmware.noi than examples/firmware.noi.expected")
endif()
file(REMOVE_RECURSE "${root}")
