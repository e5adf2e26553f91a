# Runs PROGRAM (under RUN) in WORK, a directory made empty before and removed
# after, and fails unless it exits 0; what it prints passes through.
#   cmake -DPROGRAM=<file> -DWORK=<dir> [-DRUN=<runner>] -P run_in.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RUN} ${PROGRAM} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "run_in: ${PROGRAM} exited ${status}")
endif()
