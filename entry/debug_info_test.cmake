# The built executable holds no debug sections and no COFF symbol table; its
# debug information and symbols are in the file beside it, which the
# executable names. Run by ctest as
#   cmake -DOBJDUMP=... -DEXE=VantrelPC.exe -DDEBUG_FILE=VantrelPC.debug -P debug_info_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(_v OBJDUMP EXE DEBUG_FILE)
  if(NOT ${_v})
    message(FATAL_ERROR "${_v} not given")
  endif()
endforeach()

function(sections file out)
  execute_process(COMMAND "${OBJDUMP}" -h "${file}" RESULT_VARIABLE rc OUTPUT_VARIABLE text
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${file} failed: ${err}")
  endif()
  # Lines of the section table: "  3 .debug_info  0001f2 ...".
  string(REGEX MATCHALL "\n *[0-9]+ +[^ \n]+" rows "${text}")
  set(names "")
  foreach(_r IN LISTS rows)
    string(REGEX REPLACE "^\n *[0-9]+ +" "" _name "${_r}")
    list(APPEND names "${_name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# A little-endian unsigned number of `size` bytes at `offset` of `file`.
function(read_le file offset size out)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" got)
  math(EXPR want "${size} * 2")
  if(NOT got EQUAL want)
    message(FATAL_ERROR "${file} ends before byte ${offset} + ${size}")
  endif()
  set(be "")
  math(EXPR last "${size} - 1")
  foreach(_i RANGE ${last})
    math(EXPR _at "${_i} * 2")
    string(SUBSTRING "${hex}" ${_at} 2 _byte)
    string(PREPEND be "${_byte}")
  endforeach()
  math(EXPR value "0x${be}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The COFF header's NumberOfSymbols, and the length of the string table
# that follows the symbols (0 without one): the PE signature's place is at
# 0x3c, the COFF header follows its 4 bytes. With no symbols a string table
# may still be there, holding the section names longer than 8 characters
# (".gnu_debuglink").
function(coff_symbols file out_count out_strings)
  read_le("${file}" 60 4 pe)
  file(READ "${file}" signature OFFSET ${pe} LIMIT 4 HEX)
  if(NOT signature STREQUAL "50450000")
    message(FATAL_ERROR "${file} is no PE file (signature ${signature} at ${pe})")
  endif()
  math(EXPR at "${pe} + 4 + 8")
  read_le("${file}" ${at} 4 pointer)
  math(EXPR at "${pe} + 4 + 12")
  read_le("${file}" ${at} 4 count)
  set(strings 0)
  if(NOT pointer EQUAL 0)
    math(EXPR at "${pointer} + ${count} * 18")
    read_le("${file}" ${at} 4 strings)
  endif()
  set(${out_count} ${count} PARENT_SCOPE)
  set(${out_strings} ${strings} PARENT_SCOPE)
endfunction()

sections("${EXE}" exe_sections)
if(NOT ".text" IN_LIST exe_sections)
  message(FATAL_ERROR "no section table read from ${EXE}: ${exe_sections}")
endif()
set(debug_sections "${exe_sections}")
list(FILTER debug_sections INCLUDE REGEX "^\\.(z?debug_|stab)")
if(debug_sections)
  message(FATAL_ERROR "${EXE} carries debug information: ${debug_sections}")
endif()
if(NOT ".gnu_debuglink" IN_LIST exe_sections)
  message(FATAL_ERROR "${EXE} does not name its debug file")
endif()

coff_symbols("${EXE}" count strings)
# A few long section names fit in far less; the symbols' names took MBs.
if(NOT count EQUAL 0 OR strings GREATER 4096)
  message(FATAL_ERROR "${EXE} carries a symbol table: ${count} symbols, ${strings} bytes of names")
endif()

sections("${DEBUG_FILE}" kept)
if(NOT ".debug_info" IN_LIST kept)
  message(FATAL_ERROR "${DEBUG_FILE} holds no debug information: ${kept}")
endif()
coff_symbols("${DEBUG_FILE}" count strings)
if(count EQUAL 0)
  message(FATAL_ERROR "${DEBUG_FILE} holds no symbols")
endif()
file(SIZE "${EXE}" exe_size)
message(STATUS "${EXE}: ${exe_size} bytes, sections ${exe_sections}")
