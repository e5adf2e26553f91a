# The DLLs a Windows program of ours may import, one list for both import
# checks: zelfs.dll's (check_exports.cmake) and the consumer programs'
# (consumer/check-consumer.cmake, which also allow zelfs.dll). Included by
# those scripts.
#
# Windows' own DLLs, compared case-insensitively, and the API sets
# (api-ms-win-*.dll). mingw's runtime DLLs (libstdc++-6, libgcc_s_*,
# libwinpthread-1) are not among them: a host does not have them, so they
# are linked in statically.
set(ZELFS_SYSTEM_DLLS kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll shell32.dll
    ole32.dll oleaut32.dll ws2_32.dll bcrypt.dll ucrtbase.dll)

# Sets out to the DLLs the PE file imports, read with objdump -p; fails
# when the file has no import table.
function(zelfs_pe_imports objdump file out)
  execute_process(COMMAND "${objdump}" -p "${file}"
    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${objdump} -p ${file} failed (${result}): ${error}")
  endif()
  string(REGEX MATCHALL "DLL Name: +[^ \t\r\n]+" lines "${text}")
  set(dlls "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: +" "" dll "${line}")
    list(APPEND dlls "${dll}")
  endforeach()
  if(NOT dlls)
    message(FATAL_ERROR "found no import table in ${file}")
  endif()
  set(${out} "${dlls}" PARENT_SCOPE)
endfunction()

# Sets out to those of the DLLS that are not Windows' own and not among the
# ALSO names.
function(zelfs_foreign_dlls out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DLLS;ALSO")
  set(allowed ${ZELFS_SYSTEM_DLLS} ${arg_ALSO})
  list(TRANSFORM allowed TOLOWER)
  set(foreign "")
  foreach(dll IN LISTS arg_DLLS)
    string(TOLOWER "${dll}" lower)
    list(FIND allowed "${lower}" at)
    if(at EQUAL -1 AND NOT lower MATCHES "^api-ms-win-.*\\.dll$")
      list(APPEND foreign "${dll}")
    endif()
  endforeach()
  set(${out} "${foreign}" PARENT_SCOPE)
endfunction()
