# check_readme_links(<readme> <out>): every relative link of the README,
# such as [text](examples/firmware.nl), must name a file or folder that
# exists beside it. Sets <out> to what is wrong, or to nothing. Run on an
# installed copy, it shows that nothing the README points at was left out.
function(check_readme_links readme out)
  cmake_path(GET readme PARENT_PATH dir)
  file(READ "${readme}" text)
  # Square brackets would keep a CMake list from splitting: they go, and
  # the "](" that begins a link's target becomes a mark of its own.
  string(REPLACE "](" "<<link>>" text "${text}")
  string(REPLACE "[" "" text "${text}")
  string(REPLACE "]" "" text "${text}")
  string(REGEX MATCHALL "<<link>>[^)]*" links "${text}")
  set(${out} "" PARENT_SCOPE)
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^<<link>>([^#]*).*$" "\\1" target "${link}")
    if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS "${dir}/${target}")
      set(${out} "${readme} links to ${target}, which is not there" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
