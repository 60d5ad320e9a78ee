# Builds a firmware whose flash starts at address 0 with a real compiler,
# twice: at 0, and moved OFFSET bytes higher. The moved build is checked
# against readelf and nm as every real file is; the build at 0 must give
# the same rows, OFFSET lower, though the linker leaves the rows of the
# code it discarded at 0 too (elf_check at0). Run with SOURCE_DIR, BUILD,
# CC, LLD (to link with ld.lld instead of CC), READELF, NM, CHECK,
# NMTONOI, KIND (avr or arm), FLAGS and LINK (lists), GC (ON to discard
# unused functions), VECTORS_FIRST (arm: the vector table, not code, at
# the start), OFFSET.
set(src "${SOURCE_DIR}/tests/data/at0")
file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${src}" RESULT_VARIABLE status ERROR_VARIABLE said
    OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}${said}")
  endif()
  if(out)
    message(STATUS "${out}")
  endif()
endfunction()

# The start-up file is compiled without -ffunction-sections, the rest with
# it: the start-up code stays in one section at the start of flash.
set(map "-fdebug-prefix-map=${src}=C:/proj")
if(KIND STREQUAL "avr")
  set(startup crt0_avr.S)
  set(app main_avr.c)
else()
  set(startup startup_arm.c)
  set(app main_arm.c)
endif()
run("${CC}" ${FLAGS} ${map} -c ${startup} -o "${BUILD}/startup.o")
run("${CC}" ${FLAGS} ${map} -ffunction-sections -fdata-sections -c ${app} -o "${BUILD}/app.o")

set(gc)
if(GC)
  set(gc --gc-sections)
endif()
foreach(origin 0 ${OFFSET})
  set(elf "${BUILD}/fw-${origin}.elf")
  if(KIND STREQUAL "avr")
    set(place)
    if(NOT origin EQUAL 0)
      set(place -Wl,--section-start=.text=${origin})
    endif()
    list(TRANSFORM gc PREPEND -Wl, OUTPUT_VARIABLE link_gc)
    run("${CC}" ${FLAGS} -nostartfiles ${place} ${link_gc} ${LINK} -o "${elf}" "${BUILD}/startup.o" "${BUILD}/app.o")
  else()
    set(ORIGIN ${origin})
    if(VECTORS_FIRST)
      set(FIRST "KEEP(*(.vectors))")
      set(LAST "")
    else()
      set(FIRST "")
      set(LAST "KEEP(*(.vectors))")
    endif()
    configure_file("${src}/link_arm.ld.in" "${BUILD}/link-${origin}.ld" @ONLY)
    if(LLD)
      run("${LLD}" -T "${BUILD}/link-${origin}.ld" ${gc} ${LINK} -o "${elf}" "${BUILD}/startup.o" "${BUILD}/app.o")
    else()
      list(TRANSFORM gc PREPEND -Wl, OUTPUT_VARIABLE link_gc)
      run("${CC}" ${FLAGS} -nostdlib -nostartfiles -T "${BUILD}/link-${origin}.ld" ${link_gc} ${LINK} -o "${elf}"
        "${BUILD}/startup.o" "${BUILD}/app.o")
    endif()
  endif()
endforeach()

set(code_at_0 1)
if(VECTORS_FIRST)
  set(code_at_0 0)
endif()
set(discarded 0)
if(GC)
  set(discarded 1)
endif()
run("${CHECK}" "${NMTONOI}" "${READELF}" "${NM}" "${BUILD}/fw-${OFFSET}.elf" "${BUILD}/check")
run("${CHECK}" at0 "${NMTONOI}" "${READELF}" "${BUILD}/fw-0.elf" "${BUILD}/fw-${OFFSET}.elf" ${OFFSET}
  ${code_at_0} ${discarded} "${BUILD}/check-at0")
file(REMOVE_RECURSE "${BUILD}")
