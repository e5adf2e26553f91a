# Bad input and faults, through the shared library as a host links it.
add_executable(zelfs_robustness_tests
  ${CMAKE_CURRENT_LIST_DIR}/robustness/bad_input_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/robustness/fault_test.cpp)
target_link_libraries(zelfs_robustness_tests PRIVATE zelfs)
zelfs_test_options(zelfs_robustness_tests)
add_test(NAME robustness_tests COMMAND zelfs_robustness_tests)

# Threads, in a program of their own so a ThreadSanitizer build can run it
# alone (scripts/ci-robustness runs it so).
find_package(Threads REQUIRED)
add_executable(zelfs_thread_tests ${CMAKE_CURRENT_LIST_DIR}/robustness/thread_test.cpp)
target_link_libraries(zelfs_thread_tests PRIVATE zelfs Threads::Threads)
zelfs_test_options(zelfs_thread_tests)
add_test(NAME thread_tests COMMAND zelfs_thread_tests)

# Allocation failure, linked with the library's objects so that the test's
# operator new is the one the library calls (on Windows the DLL would keep
# its own).
add_executable(zelfs_alloc_tests ${CMAKE_CURRENT_LIST_DIR}/robustness/alloc_failure_test.cpp)
target_link_libraries(zelfs_alloc_tests PRIVATE zelfs_core)
zelfs_test_options(zelfs_alloc_tests)
add_test(NAME alloc_tests COMMAND zelfs_alloc_tests)
