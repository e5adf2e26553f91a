# The scenario: one fixed script of operations, written in C against the
# header, printing a canonical transcript. Each build's run is compared with
# the committed transcript (tests/scenario/expected.txt), so the native build
# and the Windows build under Wine agree with each other through it.
zelfs_c_host_program(zelfs_scenario ${CMAKE_CURRENT_LIST_DIR}/scenario/scenario.c)

add_test(NAME scenario
  COMMAND ${CMAKE_COMMAND}
    -DPROGRAM=$<TARGET_FILE:zelfs_scenario>
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/scenario_work
    -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/scenario/expected.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/scenario/run_scenario.cmake)
