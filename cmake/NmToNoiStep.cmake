# The post-build step of nmtonoi_add_command_file(), run by CMake as a
# script with NMTONOI and ELF set, NM and LISTING for the listing route
# (without them nmtonoi converts the ELF file itself), and START and END
# when the target has start or end files.
cmake_minimum_required(VERSION 3.20)

set(input "${ELF}")
if(DEFINED LISTING)
  execute_process(COMMAND "${NM}" -l -n "${ELF}"
    OUTPUT_FILE "${LISTING}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -l -n ${ELF} failed: ${status}")
  endif()
  set(input "${LISTING}")
endif()

# nmtonoi writes the command file to its current directory: run it in the
# input's, beside the ELF file.
cmake_path(GET input PARENT_PATH dir)
cmake_path(GET input FILENAME name)
set(args "${name}")
if(DEFINED START)
  list(APPEND args "-S${START}")
endif()
if(DEFINED END)
  list(APPEND args "-E${END}")
endif()
execute_process(COMMAND "${NMTONOI}" ${args}
  WORKING_DIRECTORY "${dir}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said)
# Status 0 with a message still means a start or end file was left out.
string(STRIP "${said}" said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "nmtonoi ${name} in ${dir} failed (status ${status}): ${said}")
endif()
