# Checks a built zelfs library against include/zelfs.h; run on the host with
#   cmake -DCHECK=exports|imports -DFORMAT=elf|pe -DTOOL=<nm|objdump>
#         -DLIBRARY=<file> [-DHEADER=<zelfs.h>] -P check_exports.cmake
#
# exports: the set of exported symbols equals the set of ZELFS_API functions,
#          nothing more and nothing less. ELF is read with `nm -D
#          --defined-only`, PE with `objdump -p` (its export name table).
# imports: (PE only) the DLL imports nothing but Windows system DLLs (the
#          list in windows_imports.cmake), so a host needs no mingw runtime
#          DLL beside it.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS CHECK FORMAT TOOL LIBRARY)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_exports: -D${var}=... is required")
  endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "check_exports: no library at ${LIBRARY}")
endif()

function(run_tool out)
  execute_process(COMMAND "${TOOL}" ${ARGN} "${LIBRARY}"
    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "check_exports: ${TOOL} ${ARGN} failed (${result}): ${error}")
  endif()
  # Lines as a CMake list; nothing the tools print about symbols holds ';'.
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Prints the names in `list` one per line under `title`.
function(report title list)
  list(LENGTH ${list} count)
  if(count GREATER 0)
    list(JOIN ${list} "\n  " joined)
    message("${title} (${count}):\n  ${joined}")
  endif()
endfunction()

if(CHECK STREQUAL "exports")
  if(NOT DEFINED HEADER OR NOT EXISTS "${HEADER}")
    message(FATAL_ERROR "check_exports: -DHEADER=<zelfs.h> is required for exports")
  endif()

  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/exports.cmake)
  zelfs_header_exports("${HEADER}" expected)
  list(LENGTH expected expectedCount)

  set(actual "")
  if(FORMAT STREQUAL "elf")
    # "<address> <type> <name>@@<version>"; the static linker's own markers
    # (end of data, start of bss...) and the version node's own symbol are
    # not the library's exports. Every export is in the node ZELFS_0.
    set(linkerMarkers _init _fini _edata _end __bss_start __end__ __data_start ZELFS_0)
    set(unversioned "")
    run_tool(lines -D --defined-only --with-symbol-versions)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9A-Fa-f]* *[A-Za-z] +([^ @]+)(@@?([^ ]+))?")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name IN_LIST linkerMarkers)
          list(APPEND actual "${name}")
          if(NOT CMAKE_MATCH_3 STREQUAL "ZELFS_0")
            list(APPEND unversioned "${name}@${CMAKE_MATCH_3}")
          endif()
        endif()
      endif()
    endforeach()
    if(unversioned)
      list(JOIN unversioned "\n  " unversioned)
      message(FATAL_ERROR "check_exports: not in the version node ZELFS_0:\n  ${unversioned}")
    endif()
  elseif(FORMAT STREQUAL "pe")
    # The export directory's name table: "\t[   0] zelfsOpenDir". objdump
    # prints this table only inside the export section's dump, so nothing
    # else in its output has this form.
    run_tool(lines -p)
    set(inTable FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
        set(inTable TRUE)
      elseif(inTable AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] +([^ \t]+)")
        list(APPEND actual "${CMAKE_MATCH_1}")
      elseif(inTable)
        set(inTable FALSE)
      endif()
    endforeach()
  else()
    message(FATAL_ERROR "check_exports: FORMAT must be elf or pe, not '${FORMAT}'")
  endif()
  list(REMOVE_DUPLICATES actual)

  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  list(LENGTH actual actualCount)
  report("Declared ZELFS_API in zelfs.h but not exported" missing)
  report("Exported but not declared ZELFS_API in zelfs.h" extra)
  if(missing OR extra)
    message(FATAL_ERROR "check_exports: ${LIBRARY} exports ${actualCount} symbols; "
                        "zelfs.h declares ${expectedCount} ZELFS_API functions")
  endif()
  message("check_exports: ${LIBRARY} exports exactly the ${expectedCount} ZELFS_API functions")

elseif(CHECK STREQUAL "imports")
  if(NOT FORMAT STREQUAL "pe")
    message(FATAL_ERROR "check_exports: the imports check reads PE files only")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/windows_imports.cmake)
  zelfs_pe_imports("${TOOL}" "${LIBRARY}" imports)
  zelfs_foreign_dlls(foreign DLLS ${imports})
  report("Imports that are not Windows system DLLs" foreign)
  if(foreign)
    message(FATAL_ERROR "check_exports: ${LIBRARY} needs DLLs a host does not have")
  endif()
  list(JOIN imports ", " joined)
  message("check_exports: ${LIBRARY} imports only system DLLs: ${joined}")

else()
  message(FATAL_ERROR "check_exports: CHECK must be exports or imports, not '${CHECK}'")
endif()
