# For the tests that configure and build a project of their own with CMake:
# project_build(<source> <build> <result var> <output var> [cache args...])
# builds it in a fresh build folder; the result is 0 when both steps passed.
function(project_build source build result output)
  file(REMOVE_RECURSE "${build}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(status EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
      RESULT_VARIABLE status OUTPUT_VARIABLE built ERROR_VARIABLE built)
    string(APPEND said "${built}")
  endif()
  set(${result} "${status}" PARENT_SCOPE)
  set(${output} "${said}" PARENT_SCOPE)
endfunction()

# The bytes of a file as hex digits: file(READ) without HEX drops CRs.
function(read_hex file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} was not written")
  endif()
  file(READ "${file}" bytes HEX)
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# Whether the bytes (as hex digits) begin, or end, with the text.
function(hex_begins hex text out)
  string(HEX "${text}" want)
  string(FIND "${hex}" "${want}" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(hex_ends hex text out)
  string(HEX "${text}" want)
  string(LENGTH "${hex}" n)
  string(LENGTH "${want}" m)
  set(${out} FALSE PARENT_SCOPE)
  if(n GREATER_EQUAL m)
    math(EXPR from "${n} - ${m}")
    string(SUBSTRING "${hex}" ${from} -1 tail)
    if(tail STREQUAL want)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()
