# Runs the scenario program on a fresh directory and compares its transcript
# with the expected one. -DPROGRAM, -DRUN (empty natively), -DWORK (a
# directory it may remove and make), -DEXPECTED.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RUN} ${PROGRAM} ${WORK}
  OUTPUT_FILE ${WORK}.txt
  RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the scenario exited with ${status}; its transcript is ${WORK}.txt")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${WORK}.txt
  RESULT_VARIABLE differs)
if(differs)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${EXPECTED} ${WORK}.txt)
  endif()
  message(FATAL_ERROR "the transcript ${WORK}.txt differs from ${EXPECTED}")
endif()
