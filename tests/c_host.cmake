# Programs that use the library as a host does, outside GoogleTest.

# A host written in C99, compiled as C, that includes only zelfs.h and the C
# standard library and links the shared library. It works in a directory of
# its own, made before it runs and removed after it (C cannot remove the
# directories it made, nor, on Windows, files with UTF-8 names).
zelfs_c_host_program(zelfs_c_host_test ${CMAKE_CURRENT_LIST_DIR}/c_host_test.c)

set(zelfs_c_host_dir ${CMAKE_CURRENT_BINARY_DIR}/c_host_work)
add_test(NAME c_host_prepare COMMAND ${CMAKE_COMMAND} -E make_directory ${zelfs_c_host_dir})
add_test(NAME c_host COMMAND zelfs_c_host_test WORKING_DIRECTORY ${zelfs_c_host_dir})
add_test(NAME c_host_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${zelfs_c_host_dir})
set_tests_properties(c_host_prepare PROPERTIES FIXTURES_SETUP c_host_dir)
set_tests_properties(c_host_clean PROPERTIES FIXTURES_CLEANUP c_host_dir)
set_tests_properties(c_host PROPERTIES FIXTURES_REQUIRED c_host_dir)

# A host that exits with names mounted and never unmounts them: the exit hook
# must release the table (counted natively; LeakSanitizer in the sanitizer
# build).
add_executable(zelfs_exit_hook_test ${CMAKE_CURRENT_LIST_DIR}/exit_hook_test.cpp)
target_link_libraries(zelfs_exit_hook_test PRIVATE zelfs zelfs_warnings)
add_test(NAME exit_with_mounts COMMAND zelfs_exit_hook_test)
