# nmtonoi_command_file_name(<input> <out>): the name of the command file
# that nmtonoi writes for the input file <input>, as the program derives it:
# the last component of the path, its part before the last dot cut to 8
# bytes (before a UTF-8 character that would not fit whole), and .noi. Both
# the function that adds the step and the step itself use it.
include_guard(GLOBAL)

function(nmtonoi_command_file_name input out)
  cmake_path(GET input FILENAME name)
  if(NOT name STREQUAL "." AND NOT name STREQUAL "..")
    string(FIND "${name}" "." dot REVERSE)
    if(NOT dot EQUAL -1)
      string(SUBSTRING "${name}" 0 ${dot} name)
    endif()
  else()
    set(name "")
  endif()
  # The bytes as hex digits, two for each byte: CMake's string functions
  # count bytes, but this keeps the UTF-8 test plain.
  string(HEX "${name}" hex)
  string(LENGTH "${hex}" digits)
  if(digits GREATER 16)
    set(cut 8)
    string(SUBSTRING "${hex}" 16 2 dropped)
    # The first byte dropped continues a character: cut before its lead
    # byte, if the bytes kept end in one.
    if(dropped MATCHES "^[89ab]")
      set(at 7)
      while(at GREATER_EQUAL 0)
        math(EXPR from "${at} * 2")
        string(SUBSTRING "${hex}" ${from} 2 byte)
        if(byte MATCHES "^[c-f]")
          set(cut ${at})
          break()
        elseif(NOT byte MATCHES "^[89ab]")
          break()
        endif()
        math(EXPR at "${at} - 1")
      endwhile()
    endif()
    string(SUBSTRING "${name}" 0 ${cut} name)
  endif()
  set(${out} "${name}.noi" PARENT_SCOPE)
endfunction()
