# The post-build step with the module include()d: tests/cmake-step builds a
# program for this machine, and its build writes the listing and the command
# file beside it. Run with SOURCE_DIR, BUILD, GENERATOR and NMTONOI.
include(${CMAKE_CURRENT_LIST_DIR}/project_build.cmake)
set(project "${SOURCE_DIR}/tests/cmake-step")
set(args "-DNMTONOI_SOURCE_DIR=${SOURCE_DIR}" "-DNMTONOI_EXECUTABLE=${NMTONOI}")

project_build("${project}" "${BUILD}" status said ${args})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${said}")
endif()

# The listing is nm's with line numbers.
file(READ "${BUILD}/bin/hello.nl" listing)
if(NOT listing MATCHES "T main\t[^\n]*/tests/cmake-step/hello\\.cpp:[0-9]+\n")
  message(FATAL_ERROR "hello.nl holds no line-numbered main:\n${listing}")
endif()
# A 64-bit listing makes odd commands; what matters here is that the start
# and end files, named relative to the project, frame them.
read_hex("${BUILD}/bin/hello.noi" commands)
hex_begins("${commands}" "START\r\nCLEARLINEINFO Y\r\n" begins)
hex_ends("${commands}" "\r\nEND\r\n" ends)
if(NOT begins OR NOT ends)
  message(FATAL_ERROR "hello.noi is not framed by the start and end files: ${commands}")
endif()

# A start file that nmtonoi cannot open (here a folder) fails the build
# with nmtonoi's message, although nmtonoi itself ends with status 0.
# CMake wraps its error text at blanks, so a long or blank-holding path may
# be broken over lines: the message is compared with all white space gone.
project_build("${project}" "${BUILD}" status said ${args} -DSTART=.)
string(REGEX REPLACE "[ \t\r\n]+" "" flat "${said}")
string(REGEX REPLACE "[ \t\r\n]+" "" want "Cannot open input file: ${project}")
string(FIND "${flat}" "${want}" at)
if(status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "a start file that cannot be read did not fail the build:\n${said}")
endif()

# The ELF route: no listing, and a LINE command for the lines inside main,
# framed all the same.
project_build("${project}" "${BUILD}" status said ${args} -DELF_ROUTE=ON)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build on the ELF route failed:\n${said}")
endif()
if(EXISTS "${BUILD}/bin/hello.nl")
  message(FATAL_ERROR "the ELF route ran nm")
endif()
file(STRINGS "${BUILD}/bin/hello.noi" lines REGEX "^LINE ")
list(LENGTH lines count)
read_hex("${BUILD}/bin/hello.noi" commands)
hex_begins("${commands}" "START\r\nCLEARLINEINFO Y\r\n" begins)
hex_ends("${commands}" "\r\nEND\r\n" ends)
if(NOT begins OR NOT ends OR count LESS 2)
  message(FATAL_ERROR "hello.noi of the ELF route is not framed or has too few LINE commands: ${commands}")
endif()
file(REMOVE_RECURSE "${BUILD}")
