# What leaves the shared library outside Windows: the header's functions
# only, not the template code the standard library instantiates in it, and no
# symbol left undefined, through the version script made from the header
# (zelfs.map) and --no-undefined, as GNU ld, gold and lld take them. A linker
# that takes no version script stops the configure with a word to add its own
# means here, rather than giving a library that exports everything.
include(CheckLinkerFlag)

# A script of its own for the check: the library's names are not in the
# check's program, and some linkers refuse a script naming missing symbols.
set(zelfs_check_map ${PROJECT_BINARY_DIR}/CMakeFiles/zelfs_check.map)
file(CONFIGURE OUTPUT ${zelfs_check_map} CONTENT "{\n  global:\n    main;\n  local:\n    *;\n};\n")
check_linker_flag(CXX "LINKER:--version-script=${zelfs_check_map}" ZELFS_LINKER_VERSION_SCRIPT)
if(NOT ZELFS_LINKER_VERSION_SCRIPT)
  message(FATAL_ERROR "zelfs: the linker takes no --version-script; cmake/elf_exports.cmake "
                      "needs this linker's way to export only the functions of zelfs.h")
endif()
target_link_options(zelfs PRIVATE "LINKER:--version-script=${ZELFS_EXPORT_LISTS_DIR}/zelfs.map")
set_target_properties(zelfs PROPERTIES LINK_DEPENDS ${ZELFS_EXPORT_LISTS_DIR}/zelfs.map)

check_linker_flag(CXX "LINKER:--no-undefined" ZELFS_LINKER_NO_UNDEFINED)
if(ZELFS_LINKER_NO_UNDEFINED)
  target_link_options(zelfs PRIVATE "LINKER:--no-undefined")
else()
  message(STATUS "zelfs: the linker takes no --no-undefined: a missing symbol shows only at load time")
endif()
