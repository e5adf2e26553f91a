# Release builds of the library without their debug information: after each
# link of a Release or MinSizeRel build it moves to <library>.debug beside the
# library (zelfs.dll.debug, libzelfs.so.0.1.0.debug), which is stripped and
# keeps a .gnu_debuglink naming that file, so gdb, given both in one folder,
# reads a crash in a host with the library's sources and lines. The install
# rules put the file in the `debug` component, an archive of its own.
# After the link: cmake -DOBJCOPY=<objcopy> -DLIBRARY=<file> -P split_debug.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${LIBRARY} ${LIBRARY}.debug
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${LIBRARY}.debug ${LIBRARY}
                  COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

set(ZELFS_SPLIT_DEBUG_CONFIGS Release MinSizeRel)
find_program(CMAKE_OBJCOPY NAMES objcopy llvm-objcopy)  # the toolchain's, when it names one
if(NOT CMAKE_OBJCOPY)
  message(STATUS "zelfs: no objcopy found: Release builds keep their debug information inside")
  set(ZELFS_SPLIT_DEBUG_CONFIGS "")
  return()
endif()
list(JOIN ZELFS_SPLIT_DEBUG_CONFIGS "," zelfs_split_configs)
add_custom_command(TARGET zelfs POST_BUILD
  COMMAND "$<$<CONFIG:${zelfs_split_configs}>:${CMAKE_COMMAND};-DOBJCOPY=${CMAKE_OBJCOPY};-DLIBRARY=$<TARGET_FILE:zelfs>;-P;${CMAKE_CURRENT_LIST_FILE}>"
  COMMAND_EXPAND_LISTS
  VERBATIM)
