# The step's account of the command file's name agrees with the program:
# for each input name in the table, the one file that nmtonoi writes is
# the one nmtonoi_command_file_name() gives. Run with SOURCE_DIR, BUILD and
# NMTONOI.
include(${SOURCE_DIR}/cmake/NmToNoiName.cmake)
set(names
  hello.nl            # the extension replaced
  verylongname.nl     # cut to 8
  hello.world.nl      # only the last dot starts the extension
  sensor_node         # an ELF file without a suffix: no extension
  fw.v2.elf
  exactly8.nl
  .hidden             # all extension
  abcdefgä.nl         # cut before a character that would not fit whole
  a)
foreach(input IN LISTS names)
  set(dir "${BUILD}/${input}-run")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/${input}" "")
  execute_process(COMMAND "${NMTONOI}" "${input}" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status)
  file(GLOB written RELATIVE "${dir}" "${dir}/*.noi" "${dir}/.noi")
  list(REMOVE_ITEM written "${input}")
  list(REMOVE_DUPLICATES written)
  nmtonoi_command_file_name("${dir}/${input}" name)
  if(NOT status EQUAL 0 OR NOT written STREQUAL name)
    message(FATAL_ERROR "for ${input} nmtonoi wrote '${written}' (status ${status}); the step expects ${name}")
  endif()
  file(REMOVE_RECURSE "${dir}")
endforeach()
