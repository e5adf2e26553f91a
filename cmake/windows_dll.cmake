# What the Windows build adds to zelfs.dll, included by the top-level
# CMakeLists.txt: a version resource.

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
