# Compiles one header (zelfs.h, zelfs.hpp) alone in several language modes,
# warnings as errors, and names every mode that does not compile clean:
#   cmake "-DMODES=<compiler>|<flags>,<compiler>|<flags>..." -DHEADER=<zelfs.h>
#         -DINCLUDES=<dir>,<dir> -P check_header.cmake
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)
require(MODES HEADER INCLUDES)
string(REPLACE "," ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
string(REPLACE "," ";" modes "${MODES}")
foreach(mode IN LISTS modes)
  string(REPLACE "|" ";" command "${mode}")
  list(POP_FRONT command compiler)
  separate_arguments(flags UNIX_COMMAND "${command}")
  execute_process(
    COMMAND ${compiler} ${flags} -Wall -Wextra -Wpedantic -Werror -fsyntax-only ${includes} ${HEADER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    fail("${compiler} ${command} does not compile ${HEADER} clean:\n${out}${err}")
  else()
    message("check_header: ${compiler} ${command}: clean")
  endif()
endforeach()
