# A host on the MSVC ABI (tests/msvc_host/msvc_host.c): compiled by clang for
# i686-pc-windows-msvc with no C runtime, linked by lld-link against
# zelfs.lib and a kernel32.lib made from kernel32.def by the same dlltool,
# run under Wine in a directory made empty for each run.
if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()
find_program(ZELFS_CLANG NAMES clang clang-14)
find_program(ZELFS_LLD_LINK NAMES lld-link lld-link-14)
if(NOT ZELFS_CLANG OR NOT ZELFS_LLD_LINK)
  message(STATUS "zelfs: clang or lld-link not found: no MSVC-ABI host test "
                 "(apt-get install clang lld)")
  return()
endif()

set(zelfs_msvc_source ${CMAKE_CURRENT_LIST_DIR}/msvc_host/msvc_host.c)
set(zelfs_msvc_dir ${CMAKE_CURRENT_BINARY_DIR}/msvc_host)
set(zelfs_msvc_host ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/zelfs_msvc_host.exe)
add_custom_command(OUTPUT ${zelfs_msvc_dir}/kernel32.lib
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zelfs_msvc_dir}
  COMMAND ${ZELFS_DLLTOOL} -m i386 -k -d ${CMAKE_CURRENT_LIST_DIR}/msvc_host/kernel32.def
          -l ${zelfs_msvc_dir}/kernel32.lib
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/msvc_host/kernel32.def
  VERBATIM)
set(zelfs_msvc_werror "")
if(CMAKE_COMPILE_WARNING_AS_ERROR)
  set(zelfs_msvc_werror -Werror)
endif()
add_custom_command(OUTPUT ${zelfs_msvc_dir}/msvc_host.obj
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zelfs_msvc_dir}
  COMMAND ${ZELFS_CLANG} --target=i686-pc-windows-msvc -std=c11 -ffreestanding -O1
          -Wall -Wextra -Wpedantic ${zelfs_msvc_werror}
          -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_BINARY_DIR}/include
          -c ${zelfs_msvc_source} -o ${zelfs_msvc_dir}/msvc_host.obj
  DEPENDS ${zelfs_msvc_source} ${PROJECT_SOURCE_DIR}/include/zelfs.h
          ${PROJECT_BINARY_DIR}/include/zelfs_version.h
  VERBATIM)
set(zelfs_msvc_safeseh "")
if(NOT ZELFS_DLLTOOL_SAFESEH)
  set(zelfs_msvc_safeseh /safeseh:no)
endif()
add_custom_command(OUTPUT ${zelfs_msvc_host}
  COMMAND ${ZELFS_LLD_LINK} /nologo /nodefaultlib /entry:HostMain /subsystem:console
          ${zelfs_msvc_safeseh}
          /out:${zelfs_msvc_host} ${zelfs_msvc_dir}/msvc_host.obj ${ZELFS_MSVC_IMPORT_LIBRARY}
          ${zelfs_msvc_dir}/kernel32.lib
  DEPENDS ${zelfs_msvc_dir}/msvc_host.obj ${zelfs_msvc_dir}/kernel32.lib zelfs
  VERBATIM)
add_custom_target(zelfs_msvc_host ALL DEPENDS ${zelfs_msvc_host})

set(zelfs_msvc_work ${CMAKE_CURRENT_BINARY_DIR}/msvc_host_work)
add_test(NAME msvc_host_prepare COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\"" ${zelfs_msvc_work})
add_test(NAME msvc_host COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${zelfs_msvc_host}
  WORKING_DIRECTORY ${zelfs_msvc_work})
add_test(NAME msvc_host_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${zelfs_msvc_work})
set_tests_properties(msvc_host_prepare PROPERTIES FIXTURES_SETUP msvc_host_dir)
set_tests_properties(msvc_host_clean PROPERTIES FIXTURES_CLEANUP msvc_host_dir)
# The line it prints last, not only its exit status: a Wine start has been
# seen to exit 0 without running the program.
set_tests_properties(msvc_host PROPERTIES FIXTURES_REQUIRED msvc_host_dir
                     PASS_REGULAR_EXPRESSION "msvc_host: ok")
