# Bad input and faults, through the shared library as a host links it.
add_executable(zelfs_robustness_tests
  ${CMAKE_CURRENT_LIST_DIR}/robustness/bad_input_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/robustness/fault_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/robustness/lost_write_test.cpp)
target_link_libraries(zelfs_robustness_tests PRIVATE zelfs)
zelfs_test_options(zelfs_robustness_tests)
add_test(NAME robustness_tests COMMAND zelfs_robustness_tests)

# A really full disk: a 64 KiB tmpfs mounted for the run (as root; without
# the right to mount, .mounted is missing and the test says it skipped).
# Wine sees the host's file system as drive Z:.
set(zelfs_full_disk ${CMAKE_CURRENT_BINARY_DIR}/full-disk)
add_test(NAME full_disk_mount
  COMMAND sh -c "mkdir -p \"$0\" && { mountpoint -q \"$0\" || mount -t tmpfs -o size=64k zelfs-full \"$0\"; } && mountpoint -q \"$0\" && touch \"$0/.mounted\"; exit 0" ${zelfs_full_disk})
set_tests_properties(full_disk_mount PROPERTIES FIXTURES_SETUP full_disk)
add_test(NAME full_disk_unmount
  COMMAND sh -c "mountpoint -q \"$0\" && umount \"$0\"; exit 0" ${zelfs_full_disk})
set_tests_properties(full_disk_unmount PROPERTIES FIXTURES_CLEANUP full_disk)
if(CMAKE_CROSSCOMPILING)
  set(zelfs_full_disk_seen Z:${zelfs_full_disk})
else()
  set(zelfs_full_disk_seen ${zelfs_full_disk})
endif()
set_tests_properties(robustness_tests PROPERTIES
  FIXTURES_REQUIRED full_disk ENVIRONMENT ZELFS_TEST_FULL_DISK=${zelfs_full_disk_seen})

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
