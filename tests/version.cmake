# The version as a Windows host reads it from zelfs.dll's version resource.
# (The exported version is checked in api/version_test.cpp on both targets;
# the SONAME by the consumer_install step.)
if(WIN32)
  zelfs_c_host_program(zelfs_version_resource_test ${CMAKE_CURRENT_LIST_DIR}/version_resource.c)
  target_compile_definitions(zelfs_version_resource_test PRIVATE
    "ZELFS_PROJECT_VERSION=\"${PROJECT_VERSION}\""
    "ZELFS_PROJECT_DESCRIPTION=\"${PROJECT_DESCRIPTION}\"")
  target_link_libraries(zelfs_version_resource_test PRIVATE version)
  add_test(NAME version_resource COMMAND zelfs_version_resource_test)
endif()
