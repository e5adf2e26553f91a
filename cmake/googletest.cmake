# Whether the tests are built, included by the top-level CMakeLists.txt.
#
# ZELFS_BUILD_TESTS is ON (GoogleTest is required), OFF, or AUTO (the
# default): tests when GoogleTest is found, none otherwise, so the library and
# the example build on a machine without it. Sets ZELFS_TESTS to ON or OFF and
# prints one line saying which and why; with ON, the targets GTest::gtest and
# GTest::gtest_main exist.
#
# GoogleTest is find_package(GTest): natively Debian's libgtest-dev. A cross
# build finds packages only under its toolchain's root, where Debian installs
# none; ZELFS_GTEST_SOURCE_DIR then names GoogleTest's sources, built here for
# the target (the windows preset gives Debian's, /usr/src/googletest, from the
# package googletest). -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON counts as not
# found.
set(ZELFS_GTEST_SOURCE_DIR "" CACHE PATH
    "GoogleTest's sources, built for the target when no GTest package is found (cross builds)")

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

# GoogleTest built from its sources, with its own settings: not installed
# with zelfs, and its warnings never errors.
function(zelfs_add_googletest source_dir)
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  add_subdirectory(${source_dir} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

set(zelfs_gtest_where "")
set(zelfs_gtest_missing "GoogleTest not found; install libgtest-dev to build them")
if(CMAKE_DISABLE_FIND_PACKAGE_GTest)
  set(zelfs_gtest_missing "GoogleTest not searched for: CMAKE_DISABLE_FIND_PACKAGE_GTest")
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(zelfs_gtest_where "package")
    if(GTest_DIR)
      set(zelfs_gtest_where "package ${GTest_DIR}")
    endif()
  elseif(ZELFS_GTEST_SOURCE_DIR)
    if(NOT EXISTS ${ZELFS_GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "zelfs: ZELFS_GTEST_SOURCE_DIR=${ZELFS_GTEST_SOURCE_DIR} holds no "
                          "GoogleTest sources (on Debian: apt-get install googletest)")
    endif()
    zelfs_add_googletest(${ZELFS_GTEST_SOURCE_DIR})
    set(zelfs_gtest_where "sources in ${ZELFS_GTEST_SOURCE_DIR}, built for the target")
  elseif(CMAKE_CROSSCOMPILING)
    string(CONCAT zelfs_gtest_missing "no GoogleTest for the target: set "
           "ZELFS_GTEST_SOURCE_DIR to its sources (Debian's are /usr/src/googletest, "
           "package googletest)")
  endif()
endif()

if(zelfs_gtest_where)
  set(ZELFS_TESTS ON)
  message(STATUS "zelfs: tests on (GoogleTest: ${zelfs_gtest_where})")
elseif(zelfs_tests_required)
  message(FATAL_ERROR "zelfs: ZELFS_BUILD_TESTS=ON, but ${zelfs_gtest_missing} "
                      "(or configure with -DZELFS_BUILD_TESTS=OFF)")
else()
  set(ZELFS_TESTS OFF)
  message(STATUS "zelfs: tests off (${zelfs_gtest_missing})")
endif()
