# The library's exports, read from the one place they are declared: every
# "ZELFS_API <type> ZELFS_CALL <name>(" in include/zelfs.h. Used at configure
# time to write the Windows .def list and the Linux version script, and by
# tests/check_exports.cmake to check what the built library exports.

# Sets out to the exported names, in header order.
function(zelfs_header_exports header out)
  file(READ "${header}" text)
  # The macro definitions themselves have a '(' before any ZELFS_CALL.
  string(REGEX MATCHALL "ZELFS_API[^(;]*ZELFS_CALL[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*" decls "${text}")
  set(names "")
  foreach(decl IN LISTS decls)
    string(REGEX REPLACE ".*[ \t\r\n]([A-Za-z_][A-Za-z0-9_]*)$" "\\1" name "${decl}")
    list(APPEND names "${name}")
  endforeach()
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
  set(def "; zelfs.dll exports, made from include/zelfs.h: edit the header, not this.\n")
  string(APPEND def "LIBRARY zelfs.dll\nEXPORTS\n")
  set(map "# Exported symbols of libzelfs.so, made from include/zelfs.h.\nZELFS_0 {\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND def "  ${name}\n")
    string(APPEND map "    ${name};\n")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${dir}/zelfs.def" CONTENT "${def}" @ONLY)
  file(CONFIGURE OUTPUT "${dir}/zelfs.map" CONTENT "${map}" @ONLY)
endfunction()
