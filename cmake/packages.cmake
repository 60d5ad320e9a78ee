# The packages `cpack` makes of an install: a Debian package from a Linux
# build, a ZIP from a Windows one. Both take their version from project().
set(CPACK_PACKAGE_VENDOR "the NMTONOI contributors")
set(CPACK_PACKAGE_CONTACT "the NMTONOI contributors <nmtonoi@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description as Debian shows it under the summary: lines under
# 80 columns, each indented by one blank in the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "nmtonoi writes a command file for the NoICE debugger from a firmware: its"
  "functions and variables, static ones in their file's or function's scope,"
  "its source files with their full paths, and the code address of every"
  "source line. It reads the linked ELF file itself, with its symbol table and"
  "DWARF debug information (nmtonoi firmware.elf), or the symbol listing that"
  "the toolchain's nm -l -n writes for it. A CMake module adds the conversion"
  "to a firmware build as a step of its own.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# One package of the install components named in CPACK_COMPONENTS_ALL.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(WIN32)
  # The program and what a user reads first; the CMake package serves
  # firmware builds on a build machine, which install it otherwise.
  set(CPACK_GENERATOR ZIP)
  # Unpacked, it is one folder named like the ZIP.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL program docs)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  # Debian looks for a package's licence under this name in its
  # documentation folder; a plain install has LICENSE and needs no copy.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
    COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_COMPONENTS_ALL program docs manual cmake debian)
endif()
include(CPack)

# The package workflow makes both packages from one Linux build: the
# Windows program is cross-built in a build folder of its own inside this
# one, and its package preset runs cpack on that folder's configuration.
# NMTONOI_PACKAGES there says that it builds for a package, which needs
# NMTONOI.HTM.
# The Debian package is tested here once made; the ZIP in the Wine tests.
option(NMTONOI_PACKAGES "Cross-build the Windows program for its ZIP, and test the Debian package" OFF)
if(NMTONOI_PACKAGES AND NOT WIN32)
  set(win64 ${PROJECT_BINARY_DIR}/win64)
  add_custom_target(win64 ALL
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${win64} -G ${CMAKE_GENERATOR}
      --toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DBUILD_TESTING=OFF -DNMTONOI_PACKAGES=ON
      -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
    COMMAND ${CMAKE_COMMAND} --build ${win64}
    COMMENT "Cross-building the Windows program for its ZIP"
    VERBATIM)

  enable_testing()
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  add_test(NAME Package.Debian COMMAND ${CMAKE_COMMAND}
    -DDEB=${PROJECT_BINARY_DIR}/${PROJECT_NAME}_${PROJECT_VERSION}_${arch}.deb
    -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} -DARCHITECTURE=${arch}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DMANDOC=${MANDOC_PROGRAM}
    -P ${PROJECT_SOURCE_DIR}/tests/deb_test.cmake)
endif()
