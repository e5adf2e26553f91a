# The test suite's CTest set-up and its one way to add a test, included by
# the top-level CMakeLists.txt when the tests are built (tests/ and
# examples/ use it).
#
#   ctest                   every test (under Wine for the Windows build,
#                           through cmake/wine-run)
#   ctest -T memcheck       the test programs under valgrind, with the
#                           options below (the valgrind preset)
#
# Labels say what a test runs, for -L/-LE:
#   program  a test program of ours, run as it is (under Wine on Windows)
#   script   a CMake script that starts programs of ours and checks what they
#            did; it runs them under EMULATOR (Wine on Windows; valgrind in a
#            ZELFS_MEMCHECK build)
#   check    a check of built files on the build machine
#   fixture  a set-up or clean-up step of other tests

# valgrind as CTest's memory checker. An error, or a block definitely lost,
# fails the program (exit 99), and only those are reported; programs that
# replace operator new for themselves (the exit-hook and allocation tests)
# keep theirs, and valgrind watches the malloc beneath it.
set(MEMORYCHECK_COMMAND_OPTIONS
    "--leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite --error-exitcode=99 --num-callers=40 --soname-synonyms=somalloc=nouserintercepts"
    CACHE STRING "Options of the memory checker (valgrind) for ctest -T memcheck")
option(ZELFS_MEMCHECK "A build for ctest -T memcheck (the valgrind preset): script tests start \
their programs under the memory checker, and the cases that cannot run under it are left out" OFF)
# CTest without its dashboard targets (Experimental, Nightly, ...); in a
# project that adds this tree, CTest is that project's to set up.
if(PROJECT_IS_TOP_LEVEL)
  set_property(GLOBAL PROPERTY CTEST_TARGETS_ADDED 1)
  include(CTest)
endif()
enable_testing()

# What a script test starts a program of the target with.
set(ZELFS_TEST_EMULATOR "")
if(CMAKE_CROSSCOMPILING)
  set(ZELFS_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
elseif(ZELFS_MEMCHECK)
  if(NOT MEMORYCHECK_COMMAND)
    message(FATAL_ERROR "zelfs: ZELFS_MEMCHECK=ON, but no memory checker was found "
                        "(apt-get install valgrind, or set MEMORYCHECK_COMMAND)")
  endif()
  separate_arguments(zelfs_memcheck_options UNIX_COMMAND "${MEMORYCHECK_COMMAND_OPTIONS}")
  set(ZELFS_TEST_EMULATOR ${MEMORYCHECK_COMMAND} ${zelfs_memcheck_options})
  if(MEMORYCHECK_SUPPRESSIONS_FILE)
    list(APPEND ZELFS_TEST_EMULATOR --suppressions=${MEMORYCHECK_SUPPRESSIONS_FILE})
  endif()
endif()

# Under Wine, one fixture for every test that runs a Windows program: the
# prefix made and the Wine server started before them, the server ended
# after them (cmake/wine-run does both). The first Wine run in a new prefix
# takes a while; here it counts against no test's time.
set(ZELFS_WINE_FIXTURE "")
if(CMAKE_CROSSCOMPILING)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 zelfs_emulator)
  get_filename_component(zelfs_emulator_name "${zelfs_emulator}" NAME)
  if(zelfs_emulator_name STREQUAL "wine-run")
    set(ZELFS_WINE_FIXTURE wine_prefix)
    add_test(NAME wine_prefix COMMAND ${zelfs_emulator} --start)
    add_test(NAME wine_server_stop COMMAND ${zelfs_emulator} --stop)
    set_tests_properties(wine_prefix PROPERTIES
      FIXTURES_SETUP wine_prefix TIMEOUT 600 LABELS fixture)
    set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_prefix LABELS fixture)
  endif()
endif()

# zelfs_test_program(<target> [C] [GTEST] SOURCES <file>... [LINK <item>...])
#
# A test program: C++, or C99 with C, linked with zelfs_warnings, the LINK
# items and, with GTEST, GoogleTest and its main; its sources include from
# tests/ (support/...).
function(zelfs_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "C;GTEST" "" "SOURCES;LINK")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "zelfs_test_program(${target} [C] [GTEST] SOURCES <file>... [LINK ...])")
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE zelfs_warnings ${arg_LINK})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(arg_C)
    set_target_properties(${target} PROPERTIES
      C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF LINKER_LANGUAGE C)
  endif()
  if(arg_GTEST)
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  endif()
endfunction()

# zelfs_add_test(<name> <what it runs> [<options>])
#
# What it runs, one of:
#   PROGRAM <target or file> [ARGS <arg>...]
#       a program of ours; with SOURCES (and C, GTEST, LINK), the target is
#       made here by zelfs_test_program()
#   SCRIPT <file.cmake> [DEFINE <var>=<value>...]
#       cmake -P <file> with -D<var>=<value> for each, and -DEMULATOR=<what
#       starts a program of the target>
#   COMMAND <command>...
#       a command of the build machine
# Options:
#   WORKING_DIRECTORY, TIMEOUT, ENVIRONMENT, PASS_REGULAR_EXPRESSION,
#   FIXTURES_SETUP, FIXTURES_CLEANUP, FIXTURES_REQUIRED: as the test properties
#   LISTS_SYSTEM_HANDLES: it reads the whole system's handle table (its leak
#       counts do); under Wine it runs alone, since wineserver 8.0 crashes
#       when that table is read while another Wine program is starting
#   NEEDS_BAD_ALLOC <GoogleTest case>...: cases that need operator new to
#       throw std::bad_alloc; valgrind's and ThreadSanitizer's abort the
#       program instead, so a ZELFS_MEMCHECK or ZELFS_SANITIZE=thread build
#       leaves them out (GTEST_FILTER), and configure says so
#
# PROGRAM and SCRIPT tests need the Wine fixture in the Windows build.
# (The command is kept as a list whose items keep their own ';' escaped, and
# is split once, by add_test.)
function(zelfs_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "C;GTEST;LISTS_SYSTEM_HANDLES"
    "PROGRAM;SCRIPT;WORKING_DIRECTORY;TIMEOUT;PASS_REGULAR_EXPRESSION;FIXTURES_SETUP;FIXTURES_CLEANUP"
    "SOURCES;LINK;ARGS;DEFINE;COMMAND;ENVIRONMENT;FIXTURES_REQUIRED;NEEDS_BAD_ALLOC")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelfs_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(kinds 0)
  foreach(kind IN ITEMS PROGRAM SCRIPT COMMAND)
    if(arg_${kind})
      math(EXPR kinds "${kinds} + 1")
    endif()
  endforeach()
  if(NOT kinds EQUAL 1)
    message(FATAL_ERROR "zelfs_add_test(${name}): give one of PROGRAM, SCRIPT or COMMAND")
  endif()

  set(fixtures ${arg_FIXTURES_REQUIRED})
  if(arg_PROGRAM)
    if(arg_SOURCES)
      set(flags "")
      foreach(flag IN ITEMS C GTEST)
        if(arg_${flag})
          list(APPEND flags ${flag})
        endif()
      endforeach()
      zelfs_test_program(${arg_PROGRAM} ${flags} SOURCES ${arg_SOURCES} LINK ${arg_LINK})
    elseif(arg_LINK OR arg_C OR arg_GTEST)
      message(FATAL_ERROR "zelfs_add_test(${name}): LINK, C and GTEST go with SOURCES")
    endif()
    # (CMake runs an executable target under the cross toolchain's emulator.)
    set(command "")
    if(CMAKE_CROSSCOMPILING AND NOT TARGET ${arg_PROGRAM})
      set(command ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    list(APPEND command "${arg_PROGRAM}")
    if(DEFINED arg_ARGS)
      list(APPEND command "${arg_ARGS}")
    endif()
    set(label program)
    list(APPEND fixtures ${ZELFS_WINE_FIXTURE})
  elseif(arg_SCRIPT)
    set(emulator ${ZELFS_TEST_EMULATOR})
    if(ZELFS_MEMCHECK AND NOT CMAKE_CROSSCOMPILING)
      # valgrind's report apart from what the program prints.
      list(APPEND emulator
           --log-file=${PROJECT_BINARY_DIR}/Testing/Temporary/MemoryChecker.${name}.%p.log)
    endif()
    # The emulator is a list: one argument, its ';' kept.
    string(REPLACE ";" "\\;" emulator "${emulator}")
    set(command ${CMAKE_COMMAND})
    foreach(define IN LISTS arg_DEFINE)
      string(REPLACE ";" "\\;" define "${define}")
      list(APPEND command "-D${define}")
    endforeach()
    list(APPEND command "-DEMULATOR=${emulator}" -P ${arg_SCRIPT})
    set(label script)
    list(APPEND fixtures ${ZELFS_WINE_FIXTURE})
  else()
    set(command "${arg_COMMAND}")
    set(label check)
    if(arg_FIXTURES_SETUP OR arg_FIXTURES_CLEANUP)
      set(label fixture)
    endif()
  endif()

  set(directory "")
  if(arg_WORKING_DIRECTORY)
    set(directory WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${name} COMMAND ${command} ${directory})
  set_tests_properties(${name} PROPERTIES LABELS ${label})
  foreach(property IN ITEMS TIMEOUT PASS_REGULAR_EXPRESSION FIXTURES_SETUP FIXTURES_CLEANUP)
    if(DEFINED arg_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${arg_${property}}")
    endif()
  endforeach()
  if(arg_NEEDS_BAD_ALLOC AND NOT CMAKE_CROSSCOMPILING)
    set(checker "")
    if(ZELFS_MEMCHECK)
      set(checker "valgrind")
    elseif(ZELFS_SANITIZE MATCHES "thread")
      set(checker "ThreadSanitizer")
    endif()
    if(checker)
      list(JOIN arg_NEEDS_BAD_ALLOC ":" cases)
      message(STATUS "zelfs: ${name} leaves out ${cases}: they need std::bad_alloc, "
                     "and ${checker}'s operator new aborts instead")
      list(APPEND arg_ENVIRONMENT GTEST_FILTER=-${cases})
    endif()
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  if(fixtures)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(arg_LISTS_SYSTEM_HANDLES AND CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()
