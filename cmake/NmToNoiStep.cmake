# The step of nmtonoi_add_command_file(), run by CMake as a script with
# NMTONOI, ELF and COMMANDS (the command file the build expects) set, NM and
# LISTING for the listing route (without them nmtonoi converts the ELF file
# itself), and START and END when the target has start or end files.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/NmToNoiName.cmake")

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
# input's, beside the ELF file. The build knows the command file by the
# path it worked out when it was configured; were that another, the build
# would wait for a file that never comes and run this step every time.
cmake_path(GET input PARENT_PATH dir)
cmake_path(GET input FILENAME name)
nmtonoi_command_file_name("${input}" commands)
set(commands "${dir}/${commands}")
cmake_path(NORMAL_PATH commands)
cmake_path(SET expected NORMALIZE "${COMMANDS}")
if(NOT commands STREQUAL expected)
  message(FATAL_ERROR "nmtonoi writes ${commands}, but the build expects ${expected}: "
    "the ELF file is not where the target's RUNTIME_OUTPUT_DIRECTORY, OUTPUT_NAME and "
    "SUFFIX put it (a setting for one configuration only is not followed)")
endif()

# The command file of an earlier run goes first, so that only this run can
# leave one; unless it is one of the inputs, which nmtonoi refuses to write.
cmake_path(SET read NORMALIZE "${input}")
set(ours TRUE)
if(commands STREQUAL read OR commands STREQUAL "${START}" OR commands STREQUAL "${END}")
  set(ours FALSE)
endif()
if(ours)
  file(REMOVE "${commands}")
endif()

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
# What nmtonoi wrote goes: left there, newer than its inputs, it would pass
# for done at the next build.
string(STRIP "${said}" said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  if(ours)
    file(REMOVE "${commands}")
  endif()
  message(FATAL_ERROR "nmtonoi ${name} in ${dir} failed (status ${status}): ${said}")
endif()
# A program that names its command file otherwise than this step thinks
# would leave the build waiting for a file that never comes.
if(NOT EXISTS "${commands}")
  message(FATAL_ERROR "nmtonoi ${name} in ${dir} wrote no ${commands}")
endif()
