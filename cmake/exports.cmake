# The library's exports, read from the one place they are declared: every
# "ZELFS_API <type> ZELFS_CALL <name>(" in include/zelfs.h. Used at configure
# time to write the Windows .def list and the Linux version script, and by
# tests/check_exports.cmake to check what the built library exports.

# Sets out to the exported names, in header order.
function(zelfs_header_exports header out)
  file(READ "${header}" text)
  # The macro definitions themselves have a '(' before any ZELFS_CALL.
  string(REGEX MATCHALL "ZELFS_API[^(;]*ZELFS_CALL[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*" names "${text}")
  list(TRANSFORM names REPLACE ".*[ \t\r\n]([A-Za-z_][A-Za-z0-9_]*)$" "\\1")
  list(REMOVE_DUPLICATES names)
  if(NOT names)
    message(FATAL_ERROR "found no ZELFS_API function in ${header}")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Writes <dir>/zelfs.def (the DLL's exports by their undecorated __cdecl
# names) and <dir>/zelfs.map (the shared library's version script: these
# names and nothing else, in the version node ZELFS_0, so that a later
# change of an export can keep old hosts working under a node of its own),
# only when their text changes.
function(zelfs_write_export_lists header dir)
  zelfs_header_exports("${header}" names)
  list(JOIN names "\n  " def)
  list(JOIN names ";\n    " map)
  set(made "made from include/zelfs.h")
  file(CONFIGURE OUTPUT "${dir}/zelfs.def" @ONLY
       CONTENT "; zelfs.dll exports, ${made}: edit the header, not this.\nLIBRARY zelfs.dll\nEXPORTS\n  ${def}\n")
  file(CONFIGURE OUTPUT "${dir}/zelfs.map" @ONLY
       CONTENT "# Exported symbols of libzelfs.so, ${made}.\nZELFS_0 {\n  global:\n    ${map};\n  local:\n    *;\n};\n")
endfunction()
