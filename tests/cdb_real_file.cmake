# Builds C sources with SDCC into a firmware with its debug file, then
# checks the debug file route on it (cdb_check). Run with BUILD, SDCC,
# CHECK, NMTONOI, FOLDER (the sources' folder), SOURCES (their names in
# it, a list) and FLAGS (the compiler's flags, a list). The sources are
# compiled where the debug file is written, as the debug file names them
# by their names alone.
file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")
file(GLOB headers "${FOLDER}/*.h")
list(TRANSFORM SOURCES PREPEND "${FOLDER}/" OUTPUT_VARIABLE paths)
file(COPY ${paths} ${headers} DESTINATION "${BUILD}")

set(objects)
foreach(src ${SOURCES})
  cmake_path(GET src STEM stem)
  execute_process(COMMAND "${SDCC}" ${FLAGS} --debug -c ${src} -o ${stem}.rel
    WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compiling ${src} failed:\n${said}")
  endif()
  list(APPEND objects ${stem}.rel)
endforeach()
execute_process(COMMAND "${SDCC}" ${FLAGS} --debug ${objects} -o fw.ihx
  WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE said)
if(NOT status EQUAL 0 OR NOT EXISTS "${BUILD}/fw.cdb")
  message(FATAL_ERROR "linking failed or wrote no debug file:\n${said}")
endif()

execute_process(COMMAND "${CHECK}" "${NMTONOI}" "${BUILD}/fw.cdb" "${BUILD}/check" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the debug file route disagrees with ${BUILD}/fw.cdb")
endif()
file(REMOVE_RECURSE "${BUILD}")
