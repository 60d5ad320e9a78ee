# The Debian package that `cpack` made: named with its version and
# architecture, it holds what a user expects where Debian expects it, and
# the program unpacked from it converts the example listing. Run with DEB
# (the expected path of the package), SOURCE_DIR, MANDOC and PACKAGE,
# VERSION and ARCHITECTURE, the fields its control file must carry.
include(${CMAKE_CURRENT_LIST_DIR}/readme_links.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manual_html.cmake)
if(NOT EXISTS "${DEB}")
  message(FATAL_ERROR "${DEB} is missing: make it with cmake --workflow --preset package")
endif()

foreach(field Package Version Architecture)
  string(TOUPPER "${field}" var)
  execute_process(COMMAND dpkg-deb --field "${DEB}" ${field}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT value STREQUAL "${${var}}")
    message(FATAL_ERROR "the package's ${field} is '${value}', not '${${var}}'")
  endif()
endforeach()

# Debian's form of a description: a summary line, then the long
# description, its lines indented by one blank and under 80 columns.
execute_process(COMMAND dpkg-deb --field "${DEB}" Description
  OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" lines "${description}")
list(LENGTH lines count)
if(count LESS 3)
  message(FATAL_ERROR "the package's description has no long description:\n${description}")
endif()
foreach(line IN LISTS lines)
  string(LENGTH "${line}" width)
  if(width GREATER 79)
    message(FATAL_ERROR "a line of the package's description is ${width} columns wide: ${line}")
  endif()
endforeach()
list(POP_FRONT lines summary)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ [^ ]")
    message(FATAL_ERROR "a line of the long description is not indented by one blank: '${line}'")
  endif()
endforeach()

# The program inflates compressed debug sections with the system's zlib.
execute_process(COMMAND dpkg-deb --field "${DEB}" Depends
  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT depends MATCHES "(^|, )zlib1g( |,|$)")
  message(FATAL_ERROR "the package does not depend on zlib1g: Depends: ${depends}")
endif()

# Unpacked where a user might put it: a fresh folder, which goes again
# whatever the outcome.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE)
function(fail)
  file(REMOVE_RECURSE "${root}")
  message(FATAL_ERROR ${ARGN})
endfunction()
execute_process(COMMAND dpkg-deb -x "${DEB}" "${root}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("dpkg-deb -x failed: ${status}")
endif()

function(expect_same_bytes expected actual)
  if(NOT EXISTS "${actual}")
    fail("not in the package: ${actual}")
  endif()
  file(READ "${expected}" want HEX)
  file(READ "${actual}" got HEX)
  if(NOT want STREQUAL got)
    fail("${actual} differs from ${expected}")
  endif()
endfunction()

set(doc "${root}/usr/share/doc/${PACKAGE}")
expect_same_bytes("${SOURCE_DIR}/README.md" "${doc}/README.md")
expect_same_bytes("${SOURCE_DIR}/LICENSE" "${doc}/LICENSE")
expect_same_bytes("${SOURCE_DIR}/LICENSE" "${doc}/copyright")
expect_same_bytes("${SOURCE_DIR}/man/nmtonoi.1" "${root}/usr/share/man/man1/nmtonoi.1")
check_readme_links("${doc}/README.md" message)
if(message)
  fail("${message}")
endif()
check_manual_html("${doc}/NMTONOI.HTM" message)
if(message)
  fail("${message}")
endif()
foreach(file NmToNoiConfig.cmake NmToNoiConfigVersion.cmake NmToNoiTargets.cmake NmToNoi.cmake
    NmToNoiStep.cmake)
  if(NOT EXISTS "${root}/usr/lib/cmake/NmToNoi/${file}")
    fail("not in the package: /usr/lib/cmake/NmToNoi/${file}")
  endif()
endforeach()

# The program as the package installs it, run where a user would: in a
# folder of its own, on a listing somewhere else.
set(work "${root}/work")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${root}/usr/bin/nmtonoi" "${SOURCE_DIR}/examples/firmware.nl"
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("the packaged program ended with ${status}")
endif()
expect_same_bytes("${SOURCE_DIR}/examples/firmware.noi.expected" "${work}/firmware.noi")
file(REMOVE_RECURSE "${root}")
