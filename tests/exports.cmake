# The exported surface, checked on the host (not under Wine) against
# include/zelfs.h by check_exports.cmake: the library exports exactly the
# ZELFS_API functions, and on Windows zelfs.dll needs only system DLLs.
set(zelfs_check_exports ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
set(zelfs_header ${PROJECT_SOURCE_DIR}/include/zelfs.h)

if(WIN32)
  if(NOT CMAKE_OBJDUMP)
    find_program(CMAKE_OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
  endif()
  add_test(NAME exports
    COMMAND ${CMAKE_COMMAND} -DCHECK=exports -DFORMAT=pe -DTOOL=${CMAKE_OBJDUMP}
            -DLIBRARY=$<TARGET_FILE:zelfs> -DHEADER=${zelfs_header} -P ${zelfs_check_exports})
  add_test(NAME dll_imports
    COMMAND ${CMAKE_COMMAND} -DCHECK=imports -DFORMAT=pe -DTOOL=${CMAKE_OBJDUMP}
            -DLIBRARY=$<TARGET_FILE:zelfs> -P ${zelfs_check_exports})
else()
  if(NOT CMAKE_NM)
    find_program(CMAKE_NM NAMES nm REQUIRED)
  endif()
  add_test(NAME exports
    COMMAND ${CMAKE_COMMAND} -DCHECK=exports -DFORMAT=elf -DTOOL=${CMAKE_NM}
            -DLIBRARY=$<TARGET_FILE:zelfs> -DHEADER=${zelfs_header} -P ${zelfs_check_exports})
endif()
