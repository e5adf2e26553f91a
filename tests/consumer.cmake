# Using zelfs from outside its tree, as a host project does: the installed
# tree (cmake --install into a scratch prefix), a project that finds it
# through find_package(zelfs CONFIG) and one through pkg-config, a project
# that adds the source tree with add_subdirectory, and the CPack archives of a
# Release build, with a host built against the unpacked one.
# tests/consumer/check-consumer.cmake does the work of each step.
#
# They run on both targets: the Windows build configures the consumer with the
# same toolchain file and runs it under Wine with the installed bin/ (where
# zelfs.dll lies) on WINEPATH.
set(zelfs_consumer_check ${CMAKE_CURRENT_SOURCE_DIR}/consumer/check-consumer.cmake)
set(zelfs_consumer_toolchain "")
if(CMAKE_TOOLCHAIN_FILE)
  get_filename_component(zelfs_consumer_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE
                         BASE_DIR ${CMAKE_BINARY_DIR})
  if(NOT EXISTS "${zelfs_consumer_toolchain}")
    get_filename_component(zelfs_consumer_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE
                           BASE_DIR ${PROJECT_SOURCE_DIR})
  endif()
endif()
set(zelfs_consumer_emulator "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(zelfs_consumer_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
if(WIN32)
  if(NOT CMAKE_OBJDUMP)
    find_program(CMAKE_OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
  endif()
  set(zelfs_consumer_tool "-DOBJDUMP=${CMAKE_OBJDUMP}")
else()
  find_program(ZELFS_READELF NAMES readelf REQUIRED)
  set(zelfs_consumer_tool "-DREADELF=${ZELFS_READELF}")
endif()

set(zelfs_consumer_args
  "-DBUILD_DIR=${CMAKE_BINARY_DIR}"
  "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/consumer"
  "-DCONFIG=$<CONFIG>"
  "-DVERSION=${PROJECT_VERSION}"
  "-DGENERATOR=${CMAKE_GENERATOR}"
  "-DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}"
  "-DC_COMPILER=${CMAKE_C_COMPILER}"
  "-DCXX_COMPILER=${CMAKE_CXX_COMPILER}"
  "-DTOOLCHAIN_FILE=${zelfs_consumer_toolchain}"
  "-DEMULATOR=${zelfs_consumer_emulator}"
  "-DSANITIZE=${ZELFS_SANITIZE}"
  "-DTARGET_WINDOWS=${WIN32}"
  "-DOBJCOPY=${CMAKE_OBJCOPY}"
  "-DWARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}"
  "${zelfs_consumer_tool}")

add_test(NAME consumer_install
  COMMAND ${CMAKE_COMMAND} -DSTEP=install ${zelfs_consumer_args} -P ${zelfs_consumer_check})
set_tests_properties(consumer_install PROPERTIES FIXTURES_SETUP zelfs_installed)
foreach(step IN ITEMS find_package pkg_config)
  add_test(NAME consumer_${step}
    COMMAND ${CMAKE_COMMAND} -DSTEP=${step} ${zelfs_consumer_args} -P ${zelfs_consumer_check})
  set_tests_properties(consumer_${step} PROPERTIES FIXTURES_REQUIRED zelfs_installed)
endforeach()
add_test(NAME consumer_add_subdirectory
  COMMAND ${CMAKE_COMMAND} -DSTEP=add_subdirectory ${zelfs_consumer_args}
          -P ${zelfs_consumer_check})
add_test(NAME package
  COMMAND ${CMAKE_COMMAND} -DSTEP=package ${zelfs_consumer_args} -P ${zelfs_consumer_check})
set_tests_properties(consumer_install consumer_find_package consumer_pkg_config
                     consumer_add_subdirectory package PROPERTIES TIMEOUT 300)
if(NOT CMAKE_OBJCOPY)
  message(STATUS "objcopy not found: the test package will not run")
  set_tests_properties(package PROPERTIES DISABLED TRUE)
endif()

# Without pkg-config on the machine (CI installs it) that consumer cannot be
# built: CTest reports the test as not run instead of failing it.
find_program(ZELFS_PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT ZELFS_PKG_CONFIG)
  message(STATUS "pkg-config not found: the test consumer_pkg_config will not run")
  set_tests_properties(consumer_pkg_config PROPERTIES DISABLED TRUE)
endif()
