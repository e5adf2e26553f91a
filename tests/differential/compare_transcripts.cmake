# Runs the differential runner for seeds 1 to SEEDS on fresh directories and
# compares each transcript with EXPECTED/<seed>.txt; with the environment's
# ZELFS_UPDATE_TRANSCRIPTS set, writes them there instead. -DPROGRAM,
# -DRUN (empty natively), -DWORK and -DOUT (directories it may remove
# and make), -DEXPECTED, -DSEEDS.
include(${CMAKE_CURRENT_LIST_DIR}/../checks.cmake)
require(PROGRAM WORK OUT EXPECTED SEEDS)
file(REMOVE_RECURSE ${WORK} ${OUT})
file(MAKE_DIRECTORY ${WORK} ${OUT})
set(seeds)
foreach(seed RANGE 1 ${SEEDS})
  list(APPEND seeds ${seed})
endforeach()
execute_process(COMMAND ${RUN} ${PROGRAM} ${WORK} ${OUT} ${seeds} RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  stop("the runner exited with ${status}; its transcripts are in ${OUT}")
endif()
foreach(seed IN LISTS seeds)
  if(DEFINED ENV{ZELFS_UPDATE_TRANSCRIPTS})
    file(COPY_FILE ${OUT}/${seed}.txt ${EXPECTED}/${seed}.txt)
  else()
    expect_same(${EXPECTED}/${seed}.txt ${OUT}/${seed}.txt)
  endif()
endforeach()
