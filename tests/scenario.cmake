# The scenario: one fixed script of operations, written in C against the
# header, printing a canonical transcript. Each build's run is compared with
# the committed transcript (tests/scenario/expected.txt), and
# scripts/compare-scenario compares the native run with the Windows one
# under Wine directly.
add_executable(zelfs_scenario ${CMAKE_CURRENT_LIST_DIR}/scenario/scenario.c)
set_target_properties(zelfs_scenario PROPERTIES
  C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF LINKER_LANGUAGE C)
target_link_libraries(zelfs_scenario PRIVATE zelfs zelfs_warnings)
if(WIN32)
  target_link_options(zelfs_scenario PRIVATE -static -static-libgcc)
endif()

add_test(NAME scenario
  COMMAND ${CMAKE_COMMAND}
    -DPROGRAM=$<TARGET_FILE:zelfs_scenario>
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/scenario_work
    -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/scenario/expected.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/scenario/run_scenario.cmake)
