# Renders the manual page as HTML with mandoc: the page NMTONOI.HTM that
# the usage text points to. Run as a script with MANDOC, PAGE (the mdoc
# source), HTML (the file to write) and VERSION. The footer names the
# program and its version where mandoc would name the system it ran on,
# so the page reads the same in every package and on every machine.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${MANDOC}" -T html -I "os=nmtonoi ${VERSION}" "${PAGE}"
  OUTPUT_FILE "${HTML}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${HTML}")
  message(FATAL_ERROR "mandoc -T html ${PAGE} failed: ${status}")
endif()
