# Installs the build into a fresh prefix and checks what lands where: the
# program, and that it converts the example; the README, the licence and
# what the README links to as its documentation; the manual page; the CMake
# package. Run with BUILD_DIR, PREFIX, SOURCE_DIR, the install directories
# BINDIR, DOCDIR, MANDIR and PACKAGEDIR, PROGRAM, the program's file name,
# MANDOC and VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/readme_links.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manual_html.cmake)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file
    ${BINDIR}/${PROGRAM}
    ${DOCDIR}/README.md
    ${DOCDIR}/LICENSE
    ${MANDIR}/man1/nmtonoi.1
    ${PACKAGEDIR}/NmToNoiConfig.cmake
    ${PACKAGEDIR}/NmToNoiConfigVersion.cmake
    ${PACKAGEDIR}/NmToNoiTargets.cmake
    ${PACKAGEDIR}/NmToNoi.cmake
    ${PACKAGEDIR}/NmToNoiStep.cmake)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

function(expect_same_bytes expected actual)
  file(READ "${expected}" want HEX)
  file(READ "${actual}" got HEX)
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "${actual} differs from ${expected}")
  endif()
endfunction()

expect_same_bytes("${SOURCE_DIR}/README.md" "${PREFIX}/${DOCDIR}/README.md")
check_readme_links("${PREFIX}/${DOCDIR}/README.md" message)
if(message)
  message(FATAL_ERROR "${message}")
endif()
check_manual_html("${PREFIX}/${DOCDIR}/NMTONOI.HTM" message)
if(message)
  message(FATAL_ERROR "${message}")
endif()

# The installed program is the converter: it turns the example listing into
# the example's command file.
set(run "${PREFIX}-run")
file(REMOVE_RECURSE "${run}")
file(MAKE_DIRECTORY "${run}")
execute_process(COMMAND "${PREFIX}/${BINDIR}/${PROGRAM}" "${SOURCE_DIR}/examples/firmware.nl"
  WORKING_DIRECTORY "${run}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed program ended with ${status}")
endif()
expect_same_bytes("${SOURCE_DIR}/examples/firmware.noi.expected" "${run}/firmware.noi")
file(REMOVE_RECURSE "${run}")
