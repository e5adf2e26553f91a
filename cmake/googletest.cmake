# Whether the tests are built (ZELFS_TESTS), and says which and why:
# GoogleTest by find_package(GTest), or, in a cross build, where there is no
# package for the target, built here from ZELFS_GTEST_SOURCE_DIR.
set(ZELFS_GTEST_SOURCE_DIR "" CACHE PATH
    "GoogleTest's sources, built for the target (cross builds)")
set(ZELFS_TESTS OFF)
if(NOT ZELFS_BUILD_TESTS)
  message(STATUS "zelfs: tests off (ZELFS_BUILD_TESTS=${ZELFS_BUILD_TESTS})")
  return()
endif()

find_package(GTest QUIET)
if(GTest_FOUND)
  set(ZELFS_TESTS ON)
elseif(ZELFS_GTEST_SOURCE_DIR)
  block()  # not installed with zelfs, and its warnings never errors
    set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
    set(INSTALL_GTEST OFF)
    set(BUILD_GMOCK OFF)
    add_subdirectory(${ZELFS_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endblock()
  set(ZELFS_TESTS ON)
endif()

if(ZELFS_TESTS)
  message(STATUS "zelfs: tests on (GoogleTest: ${GTest_DIR}${ZELFS_GTEST_SOURCE_DIR})")
elseif(ZELFS_BUILD_TESTS MATCHES "^[Aa][Uu][Tt][Oo]$")
  message(STATUS "zelfs: tests off (GoogleTest not found: install libgtest-dev, or for a "
                 "cross build set ZELFS_GTEST_SOURCE_DIR)")
else()
  message(FATAL_ERROR "zelfs: ZELFS_BUILD_TESTS=ON, but GoogleTest was not found (install "
                      "libgtest-dev, or for a cross build set ZELFS_GTEST_SOURCE_DIR to its "
                      "sources; or configure with -DZELFS_BUILD_TESTS=OFF)")
endif()
