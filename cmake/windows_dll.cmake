# What the Windows build adds to zelfs.dll: a version resource, and
# zelfs.lib, an import library for hosts linked with the MSVC ABI (link.exe,
# lld-link), beside the GNU one (zelfs.dll.a).

# The version resource (what Explorer's Details tab and GetFileVersionInfo
# show), from the project's version and description and the licence's
# copyright line.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE zelfs_copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT zelfs_copyright)
  message(FATAL_ERROR "zelfs: no 'Copyright' line in LICENSE for the version resource")
endif()
string(REPLACE "\"" "\"\"" zelfs_copyright "${zelfs_copyright}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelfs.rc.in ${PROJECT_BINARY_DIR}/zelfs.rc @ONLY)
target_sources(zelfs PRIVATE ${PROJECT_BINARY_DIR}/zelfs.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/zelfs.rc PROPERTIES
  COMPILE_DEFINITIONS $<$<CONFIG:Debug>:ZELFS_DEBUG_BUILD>)

# zelfs.lib, made from the export list each time the DLL is linked, by
# llvm-dlltool when there is one: its import library is made of the short
# import members link.exe itself writes. mingw's dlltool writes one of object
# files without the SafeSEH mark, which lld-link refuses unless the host links
# with /safeseh:no.
find_program(ZELFS_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
             DOC "Makes zelfs.lib from the generated zelfs.def (llvm-dlltool, or mingw's dlltool)")
set(ZELFS_DLLTOOL_SAFESEH ON)
if(NOT ZELFS_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool REQUIRED)
  set(ZELFS_DLLTOOL ${CMAKE_DLLTOOL})
  set(ZELFS_DLLTOOL_SAFESEH OFF)
  message(STATUS "zelfs: no llvm-dlltool; zelfs.lib made by ${CMAKE_DLLTOOL} "
                 "(lld-link hosts then need /safeseh:no; apt-get install llvm)")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ZELFS_DLLTOOL_MACHINE i386)
else()
  set(ZELFS_DLLTOOL_MACHINE i386:x86-64)
endif()
set(ZELFS_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/zelfs.lib)
add_custom_command(TARGET zelfs POST_BUILD
  COMMAND ${ZELFS_DLLTOOL} -m ${ZELFS_DLLTOOL_MACHINE} -d ${ZELFS_EXPORT_LISTS_DIR}/zelfs.def
          -l ${ZELFS_MSVC_IMPORT_LIBRARY}
  BYPRODUCTS ${ZELFS_MSVC_IMPORT_LIBRARY}
  COMMENT "Making zelfs.lib with ${ZELFS_DLLTOOL}"
  VERBATIM)
