# The debugger command file as a step of a firmware build.
#
#   nmtonoi_add_command_file(<target> [ELF] [START <file>] [END <file>])
#
# Each time the ELF executable <target> is linked, a post-build step writes
# its symbol listing with the toolchain's own nm (`${CMAKE_NM} -l -n`)
# beside the ELF file, as <base name>.nl, and runs nmtonoi on it in that
# directory: the command file <base name>.noi lands there (its name part cut
# to 8 characters, as nmtonoi names it). With ELF, nm is not run: nmtonoi
# converts the ELF file itself, which gives a LINE command for every row of
# its DWARF line table (the ELF route); the command file has the same name
# and place. START and END name files of
# debugger commands to put before and after the generated ones (nmtonoi's
# -S and -E); a relative name is taken from the directory of the
# CMakeLists.txt that calls the function. The step fails the build when
# nmtonoi fails or reports anything, such as a start file it cannot read.
#
# The converter is NMTONOI_EXECUTABLE when that is set, else the program
# NmToNoi::nmtonoi that find_package(NmToNoi) imports, else nmtonoi found on
# the PATH. Use this file with find_package(NmToNoi) or include() it.
include_guard(GLOBAL)

function(_nmtonoi_program out)
  if(NMTONOI_EXECUTABLE)
    set(${out} "${NMTONOI_EXECUTABLE}" PARENT_SCOPE)
  elseif(TARGET NmToNoi::nmtonoi)
    set(${out} "$<TARGET_FILE:NmToNoi::nmtonoi>" PARENT_SCOPE)
  else()
    # A program for the build machine, even when the firmware is
    # cross-compiled: never looked for below a target's root path.
    find_program(NMTONOI_EXECUTABLE nmtonoi REQUIRED NO_CMAKE_FIND_ROOT_PATH
      DOC "The nmtonoi program that writes debugger command files")
    set(${out} "${NMTONOI_EXECUTABLE}" PARENT_SCOPE)
  endif()
endfunction()

function(nmtonoi_add_command_file target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ELF" "START;END" "")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "nmtonoi_add_command_file: unexpected or incomplete arguments: "
      "${arg_UNPARSED_ARGUMENTS} ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "nmtonoi_add_command_file: there is no target ${target}")
  endif()
  set(input "-DLISTING=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.nl" "-DNM=${CMAKE_NM}")
  if(arg_ELF)
    set(input)
  elseif(NOT CMAKE_NM)
    message(FATAL_ERROR "nmtonoi_add_command_file: the toolchain has no nm (CMAKE_NM is not set)")
  endif()
  _nmtonoi_program(program)

  set(frame)
  foreach(part START END)
    if(NOT "${arg_${part}}" STREQUAL "")
      cmake_path(ABSOLUTE_PATH arg_${part} BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
        OUTPUT_VARIABLE file)
      list(APPEND frame "-D${part}=${file}")
      # A post-build step runs only when the target links, so an edited
      # start or end file must make it link again.
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
    endif()
  endforeach()

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      "-DNMTONOI=${program}"
      "-DELF=$<TARGET_FILE:${target}>"
      ${input}
      ${frame}
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/NmToNoiStep.cmake"
    COMMENT "Writing the debugger command file of ${target}"
    VERBATIM)
endfunction()
