# Whether the tests are built, included by the top-level CMakeLists.txt.
#
# ZELFS_BUILD_TESTS is ON (GoogleTest is required), OFF, or AUTO (the
# default): tests when GoogleTest is found, none otherwise, so the library and
# the example build on a machine without it. Sets ZELFS_TESTS to ON or OFF and
# prints one line saying which and why.
#
# GoogleTest is the installed package natively (libgtest-dev); a cross build
# compiles its sources (ZELFS_GTEST_SOURCE_DIR, Debian's /usr/src/googletest)
# for the target. -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON counts as not found.
set(ZELFS_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the target when cross-compiling")

string(TOUPPER "${ZELFS_BUILD_TESTS}" zelfs_tests_mode)
if(zelfs_tests_mode STREQUAL "AUTO")
  set(zelfs_tests_required FALSE)
elseif(ZELFS_BUILD_TESTS)
  set(zelfs_tests_required TRUE)
else()
  set(ZELFS_TESTS OFF)
  message(STATUS "zelfs: tests off (ZELFS_BUILD_TESTS=${ZELFS_BUILD_TESTS})")
  return()
endif()

set(zelfs_gtest_where "")
if(CMAKE_DISABLE_FIND_PACKAGE_GTest)
  # Not searched for.
elseif(CMAKE_CROSSCOMPILING)
  if(EXISTS ${ZELFS_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(zelfs_gtest_where "sources in ${ZELFS_GTEST_SOURCE_DIR}")
  endif()
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(zelfs_gtest_where "package ${GTest_DIR}")
    if(NOT GTest_DIR)
      set(zelfs_gtest_where "package")
    endif()
  endif()
endif()

if(zelfs_gtest_where)
  set(ZELFS_TESTS ON)
  message(STATUS "zelfs: tests on (GoogleTest: ${zelfs_gtest_where})")
elseif(zelfs_tests_required)
  message(FATAL_ERROR "zelfs: ZELFS_BUILD_TESTS=ON, but GoogleTest was not found "
                      "(install libgtest-dev, or configure with -DZELFS_BUILD_TESTS=OFF)")
elseif(CMAKE_DISABLE_FIND_PACKAGE_GTest)
  set(ZELFS_TESTS OFF)
  message(STATUS "zelfs: tests off (GoogleTest not searched for: CMAKE_DISABLE_FIND_PACKAGE_GTest)")
else()
  set(ZELFS_TESTS OFF)
  message(STATUS "zelfs: tests off (GoogleTest not found; install libgtest-dev to build them)")
endif()
