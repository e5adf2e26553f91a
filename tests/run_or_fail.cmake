# run_or_fail(<what> <command> <arg>...), for the scripts the tests run with
# cmake -P: runs the command and, unless it exits 0, stops the script with
# what failed, its status and its output, named after the script
# ("check-consumer: ..."). Sets output, in the caller, to what it printed.
get_filename_component(zelfs_script_name "${CMAKE_SCRIPT_MODE_FILE}" NAME_WE)
function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${zelfs_script_name}: ${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
