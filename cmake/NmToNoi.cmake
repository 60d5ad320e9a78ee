# The debugger command file as a step of a firmware build.
#
#   nmtonoi_add_command_file(<target> [LISTING] [START <file>] [END <file>])
#
# The command file of the ELF executable <target> is an output of the build,
# made by the target <target>_nmtonoi that `all` builds: `cmake --build`
# writes it when it is missing or older than the ELF file, the start or end
# file, or the converter. It is <output name>.noi beside the ELF file
# (firmware.noi for firmware.elf), written by nmtonoi with -o. nmtonoi
# converts the ELF file itself: a LINE command for every row of its DWARF
# line table, and the functions and variables in their scopes. With
# LISTING the step writes the symbol listing with the toolchain's own nm
# (`${CMAKE_NM} -l -n`, CMAKE_NM as the toolchain file or CMake's search set
# it) beside the ELF file, as <output name>.nl, and converts that instead,
# for a toolchain whose nm already lists every line. (ELF, the default, is
# still taken as a keyword, as earlier versions wanted it for this route.)
# START and END name files of debugger commands to put before and after
# the generated ones (nmtonoi's -S and -E); a relative name is taken from
# the directory of the CMakeLists.txt that calls the function. The step
# fails the build when nmtonoi fails or reports anything, such as a start
# file it cannot read.
#
# The step is added at the end of the calling directory, once the target's
# output name, suffix and output directory are known, so these may be set
# after the call.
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
  cmake_parse_arguments(PARSE_ARGV 1 arg "LISTING;ELF" "START;END" "")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "nmtonoi_add_command_file: unexpected or incomplete arguments: "
      "${arg_UNPARSED_ARGUMENTS} ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "nmtonoi_add_command_file: there is no target ${target}")
  endif()
  if(arg_LISTING AND arg_ELF)
    message(FATAL_ERROR "nmtonoi_add_command_file: LISTING and ELF name two routes; give one")
  endif()
  if(arg_LISTING AND NOT CMAKE_NM)
    message(FATAL_ERROR "nmtonoi_add_command_file: the toolchain has no nm (CMAKE_NM is not set)")
  endif()
  _nmtonoi_program(program)

  # What the call says, kept on the target for the step added later.
  set(frame)
  foreach(part START END)
    if(NOT "${arg_${part}}" STREQUAL "")
      cmake_path(ABSOLUTE_PATH arg_${part} BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
        OUTPUT_VARIABLE file)
      list(APPEND frame "${part}" "${file}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    NMTONOI_LISTING_ROUTE "${arg_LISTING}"
    NMTONOI_NM "${CMAKE_NM}"
    NMTONOI_PROGRAM "${program}"
    NMTONOI_FRAME "${frame}")
  # A deferred call's arguments are read when it runs: the target's name
  # goes in now, as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _nmtonoi_add_step [==[${target}]==])")
endfunction()

# Where the ELF file of <target> lands, as paths that add_custom_command
# takes as outputs: <dir> is the runtime output directory, or the binary
# directory the target was made in, with the configuration's own folder
# under a multi-configuration generator; <base> is the output name, and
# <elf> the whole path with the suffix.
function(_nmtonoi_elf_file target dir_out base_out elf_out)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir "${binary_dir}")
  elseif(NOT dir MATCHES "^\\$<")
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${binary_dir}")
  endif()
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi AND NOT dir MATCHES "\\$<")
    string(APPEND dir "/$<CONFIG>")
  endif()
  foreach(property RUNTIME_OUTPUT_NAME OUTPUT_NAME)
    get_target_property(name ${target} ${property})
    if(name)
      break()
    endif()
  endforeach()
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix "${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  set(${dir_out} "${dir}" PARENT_SCOPE)
  set(${base_out} "${name}" PARENT_SCOPE)
  set(${elf_out} "${dir}/${name}${suffix}" PARENT_SCOPE)
endfunction()

function(_nmtonoi_add_step target)
  get_target_property(listing_route ${target} NMTONOI_LISTING_ROUTE)
  get_target_property(nm ${target} NMTONOI_NM)
  get_target_property(program ${target} NMTONOI_PROGRAM)
  get_target_property(frame ${target} NMTONOI_FRAME)

  _nmtonoi_elf_file(${target} dir base elf)
  set(commands "${dir}/${base}.noi")
  if(listing_route)
    set(route "-DLISTING=$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.nl" "-DNM=${nm}")
    set(byproducts BYPRODUCTS "${dir}/${base}.nl")
  else()
    set(route)
    set(byproducts)
  endif()

  set(args)
  set(depends ${target})
  while(frame)
    list(POP_FRONT frame part file)
    list(APPEND args "-D${part}=${file}")
    list(APPEND depends "${file}")
  endwhile()
  # A new converter writes the file again; a bare program name is left to
  # the PATH and cannot be a dependency.
  if(IS_ABSOLUTE "${program}" OR program MATCHES "^\\$<")
    list(APPEND depends "${program}")
  endif()
  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/NmToNoiStep.cmake")
  add_custom_command(OUTPUT "${commands}" ${byproducts}
    COMMAND "${CMAKE_COMMAND}"
      "-DNMTONOI=${program}"
      "-DELF=$<TARGET_FILE:${target}>"
      "-DCOMMANDS=${commands}"
      ${route}
      ${args}
      -P "${step}"
    DEPENDS ${depends} "${step}"
    COMMENT "Writing the debugger command file of ${target}"
    VERBATIM)
  add_custom_target(${target}_nmtonoi ALL DEPENDS "${commands}")
endfunction()
