# Runs the scenario program on a fresh directory and compares its transcript
# with the expected one. -DPROGRAM, -DRUN (empty natively), -DWORK (a
# directory it may remove and make), -DEXPECTED.
include(${CMAKE_CURRENT_LIST_DIR}/../checks.cmake)
require(PROGRAM WORK EXPECTED)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RUN} ${PROGRAM} ${WORK} OUTPUT_FILE ${WORK}.txt RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  stop("the scenario exited with ${status}; its transcript is ${WORK}.txt")
endif()
expect_same(${EXPECTED} ${WORK}.txt)
