# Builds C sources with a real compiler into an ELF file, then checks the
# ELF route on it against readelf and nm and against the listing route
# (elf_check). Run with BUILD, CC, READELF, NM, CHECK, NMTONOI, FOLDER (the
# sources' folder), SOURCES (their paths in it, a list), FLAGS (the compiler
# flags, a list) and LINK (the link flags, a list).
file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")

# The build folder's path must not leak into the debug info: map it, as
# examples/make-listing.sh does (with the older of its two options, which
# avr-gcc 5 knows too).
set(objects)
foreach(src ${SOURCES})
  cmake_path(GET src STEM stem)
  execute_process(COMMAND "${CC}" ${FLAGS} "-fdebug-prefix-map=${FOLDER}=C:/proj" -c ${src} -o "${BUILD}/${stem}.o"
    WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compiling ${src} failed:\n${said}")
  endif()
  list(APPEND objects "${BUILD}/${stem}.o")
endforeach()
execute_process(COMMAND "${CC}" ${FLAGS} ${LINK} -o "${BUILD}/fw.elf" ${objects}
  RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "linking failed:\n${said}")
endif()

execute_process(COMMAND "${CHECK}" "${NMTONOI}" "${READELF}" "${NM}" "${BUILD}/fw.elf" "${BUILD}/check"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ELF route disagrees with the GNU tools on ${BUILD}/fw.elf")
endif()
file(REMOVE_RECURSE "${BUILD}")
