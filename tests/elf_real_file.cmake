# Builds C sources with a real compiler into an ELF file, then checks the
# ELF route on it against readelf and nm and against the listing route
# (elf_check). Run with BUILD, CC, READELF, NM, CHECK, NMTONOI, FOLDER (the
# sources' folder), SOURCES (their paths in it, a list), FLAGS (the compiler
# flags, a list) and LINK (the link flags, a list). With GZ (a list of -gz=
# kinds), the firmware is built again with its debug sections compressed
# each way, and must give the same command file byte for byte.
file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")

# The build folder's path must not leak into the debug info: map it, as
# examples/make-listing.sh does (with the older of its two options, which
# avr-gcc 5 knows too).
function(build_firmware elf)
  set(objects)
  foreach(src ${SOURCES})
    cmake_path(GET src STEM stem)
    execute_process(COMMAND "${CC}" ${FLAGS} ${ARGN} "-fdebug-prefix-map=${FOLDER}=C:/proj" -c ${src}
        -o "${BUILD}/${stem}.o"
      WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE status ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "compiling ${src} failed:\n${said}")
    endif()
    list(APPEND objects "${BUILD}/${stem}.o")
  endforeach()
  execute_process(COMMAND "${CC}" ${FLAGS} ${ARGN} ${LINK} -o "${elf}" ${objects}
    RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "linking failed:\n${said}")
  endif()
endfunction()

# The command file that nmtonoi makes of elf, in a folder of its own.
function(convert elf out)
  get_filename_component(dir "${elf}" DIRECTORY)
  execute_process(COMMAND "${NMTONOI}" fw.elf WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nmtonoi refused ${elf}: ${said}")
  endif()
  file(READ "${dir}/fw.noi" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

build_firmware("${BUILD}/fw.elf")

execute_process(COMMAND "${CHECK}" "${NMTONOI}" "${READELF}" "${NM}" "${BUILD}/fw.elf" "${BUILD}/check"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ELF route disagrees with the GNU tools on ${BUILD}/fw.elf")
endif()

# Compressed debug sections read as the plain ones do.
if(GZ)
  file(MAKE_DIRECTORY "${BUILD}/plain")
  file(COPY_FILE "${BUILD}/fw.elf" "${BUILD}/plain/fw.elf")
  convert("${BUILD}/plain/fw.elf" plain)
  foreach(kind ${GZ})
    file(MAKE_DIRECTORY "${BUILD}/${kind}")
    build_firmware("${BUILD}/${kind}/fw.elf" -gz=${kind})
    execute_process(COMMAND "${READELF}" -S -W "${BUILD}/${kind}/fw.elf" OUTPUT_VARIABLE sections)
    # The compressed flag C, or the old way's names.
    if(NOT sections MATCHES "\\.debug_[a-z_]+ +PROGBITS +[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ +C"
       AND NOT sections MATCHES "\\.zdebug_line")
      message(FATAL_ERROR "-gz=${kind} compressed no debug section:\n${sections}")
    endif()
    convert("${BUILD}/${kind}/fw.elf" compressed)
    if(NOT compressed STREQUAL plain)
      message(FATAL_ERROR "-gz=${kind} gives another command file:\n${compressed}\nnot\n${plain}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${BUILD}")
