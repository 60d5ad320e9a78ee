# The step with the module include()d: tests/cmake-step builds a program for
# this machine, and its build writes the listing and the command file
# beside it. Run with SOURCE_DIR, BUILD, GENERATOR and NMTONOI.
include(${CMAKE_CURRENT_LIST_DIR}/project_build.cmake)
set(project "${SOURCE_DIR}/tests/cmake-step")
set(args "-DNMTONOI_SOURCE_DIR=${SOURCE_DIR}" "-DNMTONOI_EXECUTABLE=${NMTONOI}")
set(commands "${BUILD}/bin/hello.noi")

# The files the test makes itself, in a folder whose name has a blank.
set(own "${BUILD} files")
file(REMOVE_RECURSE "${own}")
file(MAKE_DIRECTORY "${own}")

function(rebuild)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}"
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the build failed:\n${said}")
  endif()
endfunction()

function(expect_framed by)
  read_hex("${commands}" hex)
  hex_begins("${hex}" "${by}\r\nCLEARLINEINFO Y\r\n" begins)
  hex_ends("${hex}" "\r\nEND\r\n" ends)
  if(NOT begins OR NOT ends)
    file(READ "${commands}" text)
    message(FATAL_ERROR "hello.noi does not begin with ${by} and end with END:\n${text}")
  endif()
endfunction()

# The ELF route by default: no listing, a LINE command for the lines
# inside main, framed by the start and end files named relative to the
# project.
project_build("${project}" "${BUILD}" status said ${args})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${said}")
endif()
if(EXISTS "${BUILD}/bin/hello.nl")
  message(FATAL_ERROR "the ELF route ran nm")
endif()
file(STRINGS "${commands}" lines REGEX "^LINE ")
list(LENGTH lines count)
expect_framed(START)
if(count LESS 2)
  message(FATAL_ERROR "hello.noi of the ELF route has too few LINE commands")
endif()

# The command file is an output of the build: made again when it is
# missing, or older than a start file, and left alone when it is up to date.
file(WRITE "${own}/start.noi" "FIRST\n")
project_build("${project}" "${BUILD}" status said ${args} "-DSTART=${own}/start.noi")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${said}")
endif()
expect_framed(FIRST)
file(REMOVE "${commands}")
rebuild()
expect_framed(FIRST)
# Time stamps of some file systems and build tools count whole seconds.
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
file(WRITE "${own}/start.noi" "SECOND\n")
rebuild()
expect_framed(SECOND)
file(WRITE "${commands}" "untouched\n")
rebuild()
file(READ "${commands}" text)
if(NOT text STREQUAL "untouched\n")
  message(FATAL_ERROR "an up-to-date command file was written again")
endif()

# A start file that nmtonoi cannot open (here a folder) fails the build
# with nmtonoi's message, although nmtonoi itself ends with status 0; the
# command file it wrote goes, so the next build fails again.
# CMake wraps its error text at blanks, so a long or blank-holding path may
# be broken over lines: the message is compared with all white space gone.
string(REGEX REPLACE "[ \t\r\n]+" "" want "Cannot open input file: ${project}")
foreach(build IN ITEMS first again)
  if(build STREQUAL "first")
    project_build("${project}" "${BUILD}" status said ${args} -DSTART=.)
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}"
      RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" "" flat "${said}")
  string(FIND "${flat}" "${want}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "a start file that cannot be read did not fail the ${build} build:\n${said}")
  endif()
  if(EXISTS "${commands}")
    message(FATAL_ERROR "a failed step left hello.noi behind")
  endif()
endforeach()

# LISTING: the nm that a toolchain file names, not the one on the PATH (a
# script that leaves a mark and hands over to the real nm), writes the
# listing, which holds a line-numbered main, beside the program.
find_program(real_nm nm REQUIRED)
set(mark "${own}/nm was here")
file(WRITE "${own}/fake nm" "#!/bin/sh\ntouch '${mark}'\nexec '${real_nm}' \"$@\"\n")
file(CHMOD "${own}/fake nm" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${own}/toolchain.cmake" "set(CMAKE_NM [[${own}/fake nm]])\n")
file(REMOVE_RECURSE "${BUILD}")
project_build("${project}" "${BUILD}" status said ${args} -DSTART=start.noi -DLISTING_ROUTE=ON
  "-DCMAKE_TOOLCHAIN_FILE=${own}/toolchain.cmake")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build on the listing route failed:\n${said}")
endif()
if(NOT EXISTS "${mark}")
  message(FATAL_ERROR "the step did not run the nm that CMAKE_NM names")
endif()
file(READ "${BUILD}/bin/hello.nl" listing)
if(NOT listing MATCHES "T main\t[^\n]*/tests/cmake-step/hello\\.cpp:[0-9]+\n")
  message(FATAL_ERROR "hello.nl holds no line-numbered main:\n${listing}")
endif()
# A 64-bit listing makes odd commands; what matters here is that the start
# and end files frame them.
expect_framed(START)

# Two programs whose names agree in their first 8 characters, in one
# folder: each has a command file of its own name.
project_build("${project}" "${BUILD}" status said ${args} -DSENSORS=ON -DLISTING_ROUTE=OFF)
if(NOT status EQUAL 0 OR NOT EXISTS "${BUILD}/sensor_node.noi" OR NOT EXISTS "${BUILD}/sensor_node_elf.noi")
  message(FATAL_ERROR "sensor_node and sensor_node_elf did not each write a command file:\n${said}")
endif()
if(NOT EXISTS "${BUILD}/sensor_node.nl" OR EXISTS "${BUILD}/sensor_node_elf.nl")
  message(FATAL_ERROR "sensor_node's step ran no nm, or sensor_node_elf's ran one")
endif()
file(REMOVE_RECURSE "${BUILD}" "${own}")
