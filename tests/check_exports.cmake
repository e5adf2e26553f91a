# Checks a built zelfs library against include/zelfs.h; run on the build
# machine with
#   cmake -DCHECK=exports|imports -DTOOL=<nm|objdump> -DLIBRARY=<file>
#         [-DHEADER=<zelfs.h>] -P check_exports.cmake
# exports: the exported symbols are exactly the header's ZELFS_API functions
#          (ELF, read with nm, all in the version node ZELFS_0; PE, with
#          objdump -p, its export name table).
# imports: (PE) the DLL imports nothing but Windows' own DLLs, so a host
#          needs no mingw runtime DLL beside it.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)
require(CHECK TOOL LIBRARY)

if(CHECK STREQUAL "imports")
  expect_system_imports(${TOOL} ${LIBRARY})
  message("check_exports: ${LIBRARY} imports only system DLLs")
  return()
endif()

require(HEADER)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/exports.cmake)
zelfs_header_exports("${HEADER}" expected)
set(actual "")
if(LIBRARY MATCHES "\\.dll$")
  # "\t[   0] zelfsOpenDir" lines, which objdump prints only in the export
  # name table.
  run_or_fail("objdump -p" ${TOOL} -p ${LIBRARY})
  string(REGEX REPLACE "^.*\\[Ordinal/Name Pointer\\] Table[^\n]*\n" "" table "${output}")
  string(REGEX MATCHALL "(^|\n)[ \t]*\\[ *[0-9]+\\] +[^ \t\n]+" entries "${table}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\] +" "" name "${entry}")
    list(APPEND actual ${name})
  endforeach()
else()
  # "<address> <type> <name>@@<version>"; the linker's own markers and the
  # version node's own symbol are not exports.
  run_or_fail("nm -D" ${TOOL} -D --defined-only --with-symbol-versions ${LIBRARY})
  string(REGEX MATCHALL "[^\n]+" lines "${output}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9A-Fa-f]* *[A-Za-z] +([^ @]+)(@@?([^ ]+))?")
      set(name ${CMAKE_MATCH_1})
      set(node "${CMAKE_MATCH_3}")
      if(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start|__end__|__data_start|ZELFS_0)$")
        list(APPEND actual ${name})
        if(NOT node STREQUAL "ZELFS_0")
          fail("${name} is not in the version node ZELFS_0 (${node})")
        endif()
      endif()
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES actual)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
if(missing)
  fail("declared ZELFS_API in zelfs.h but not exported: ${missing}")
endif()
if(extra)
  fail("exported but not declared ZELFS_API in zelfs.h: ${extra}")
endif()
finish()
