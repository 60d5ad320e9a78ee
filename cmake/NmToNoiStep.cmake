# The step of nmtonoi_add_command_file(), run by CMake as a script with
# NMTONOI, ELF and COMMANDS (the command file to write) set, NM and LISTING
# for the listing route (without them nmtonoi converts the ELF file itself),
# and START and END when the target has start or end files.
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

# The command file of an earlier run goes first, so that only this run can
# leave one; unless it is one of the inputs, which nmtonoi refuses to write.
cmake_path(SET commands NORMALIZE "${COMMANDS}")
cmake_path(SET read NORMALIZE "${input}")
set(ours TRUE)
if(commands STREQUAL read OR commands STREQUAL "${START}" OR commands STREQUAL "${END}")
  set(ours FALSE)
endif()
if(ours)
  file(REMOVE "${commands}")
endif()

set(args "${input}" -o "${commands}")
if(DEFINED START)
  list(APPEND args "-S${START}")
endif()
if(DEFINED END)
  list(APPEND args "-E${END}")
endif()
execute_process(COMMAND "${NMTONOI}" ${args}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said
  ERROR_VARIABLE warned)
# Status 0 with a message still means a start or end file was left out.
# What nmtonoi wrote goes: left there, newer than its inputs, it would pass
# for done at the next build.
string(STRIP "${said}" said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  if(ours)
    file(REMOVE "${commands}")
  endif()
  message(FATAL_ERROR "nmtonoi ${input} failed (status ${status}): ${said}${warned}")
endif()
# A warning (an ELF file without line information, say) leaves a command
# file worth having: the build goes on and shows it.
if(NOT warned STREQUAL "")
  message(WARNING "${warned}")
endif()
if(NOT EXISTS "${commands}")
  message(FATAL_ERROR "nmtonoi ${input} wrote no ${commands}")
endif()
