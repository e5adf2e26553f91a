# Compiles one header (zelfs.h, zelfs.hpp) alone in several language modes, warnings as errors; run as
#   cmake "-DMODES=<compiler>|<flags>,<compiler>|<flags>..." -DHEADER=<zelfs.h>
#         -DINCLUDES=<dir>,<dir> -P check_header.cmake
# Each mode is a compiler and its flags, separated by spaces. Fails naming
# every mode that does not compile clean.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS MODES HEADER INCLUDES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_header: -D${var}=... is required")
  endif()
endforeach()

get_filename_component(name "${HEADER}" NAME)
string(REPLACE "," ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
string(REPLACE "," ";" modes "${MODES}")
set(failed "")
set(count 0)
foreach(mode IN LISTS modes)
  if(NOT mode MATCHES "^([^|]+)\\|(.*)$")
    message(FATAL_ERROR "check_header: '${mode}' is not <compiler>|<flags>")
  endif()
  set(compiler "${CMAKE_MATCH_1}")
  separate_arguments(flags UNIX_COMMAND "${CMAKE_MATCH_2}")
  execute_process(
    COMMAND ${compiler} ${flags} -Wall -Wextra -Wpedantic -Werror -fsyntax-only ${includes} ${HEADER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  math(EXPR count "${count} + 1")
  list(JOIN flags " " shown)
  if(NOT result EQUAL 0)
    list(APPEND failed "${compiler} ${shown}")
    message("check_header: ${compiler} ${shown} failed (${result}):\n${out}${err}")
  else()
    message("check_header: ${compiler} ${shown}: clean")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "check_header: no mode to compile in '${MODES}'")
endif()
if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "check_header: ${name} does not compile clean with:\n  ${failed}")
endif()
message("check_header: ${name} compiles clean in ${count} modes")
