# zelfs.h as hosts compile it: alone, in each language standard a host may
# use, with warnings as errors. Its StreamStub layout checks take another
# form in C99, C11 and C++98, C++11; a form a standard lacks would stop
# those hosts' builds. Run on the machine (no Wine): the cross compilers are
# programs of the machine, and so is clang for the MSVC ABI, when found.
set(zelfs_header_modes "")
foreach(std IN ITEMS c99 c11 c17)
  list(APPEND zelfs_header_modes "${CMAKE_C_COMPILER}|-x c -std=${std}")
endforeach()
foreach(std IN ITEMS c++98 c++11 c++17)
  list(APPEND zelfs_header_modes "${CMAKE_CXX_COMPILER}|-x c++ -std=${std}")
endforeach()
if(WIN32 AND ZELFS_CLANG)
  foreach(mode IN ITEMS "c -std=c99" "c -std=c11" "c++ -std=c++14")
    list(APPEND zelfs_header_modes "${ZELFS_CLANG}|--target=i686-pc-windows-msvc -ffreestanding -x ${mode}")
  endforeach()
endif()
list(JOIN zelfs_header_modes "," zelfs_header_modes)
add_test(NAME header_modes
  COMMAND ${CMAKE_COMMAND} "-DMODES=${zelfs_header_modes}"
          "-DHEADER=${PROJECT_SOURCE_DIR}/include/zelfs.h"
          "-DINCLUDES=${PROJECT_SOURCE_DIR}/include,${PROJECT_BINARY_DIR}/include"
          -P ${CMAKE_CURRENT_LIST_DIR}/check_header.cmake)
