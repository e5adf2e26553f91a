# The test suite's set-up. Tests are plain add_test() calls; a program of
# ours is started by ZELFS_RUN: nothing natively, cmake/wine-run in the
# Windows build (the toolchain's emulator), valgrind in a ZELFS_MEMCHECK build
# (the valgrind preset), where a memory error or a definite leak fails it.
option(ZELFS_MEMCHECK "Run every test program under valgrind (the valgrind preset)" OFF)
enable_testing()  # CTest's dashboards are not used

set(ZELFS_RUN ${CMAKE_CROSSCOMPILING_EMULATOR})
if(ZELFS_MEMCHECK AND NOT CMAKE_CROSSCOMPILING)
  # Programs that replace operator new for themselves (the exit-hook and
  # allocation tests) keep theirs; valgrind watches the malloc beneath it.
  find_program(ZELFS_VALGRIND valgrind REQUIRED)
  set(ZELFS_RUN ${ZELFS_VALGRIND} -q --leak-check=full --show-leak-kinds=definite
      --errors-for-leak-kinds=definite --error-exitcode=99 --num-callers=40
      --soname-synonyms=somalloc=nouserintercepts)
endif()
# GoogleTest cases that need operator new to throw std::bad_alloc: valgrind's
# and ThreadSanitizer's abort the program instead, so those builds leave them out.
if(ZELFS_MEMCHECK OR ZELFS_SANITIZE MATCHES "thread")
  set(ZELFS_NO_BAD_ALLOC ON)
endif()

# What reads a built file's imports and sections on the build machine:
# objdump for the Windows build, readelf natively.
if(WIN32)
  find_program(ZELFS_OBJDUMP NAMES ${CMAKE_OBJDUMP} i686-w64-mingw32-objdump objdump REQUIRED)
  set(ZELFS_BINARY_TOOL ${ZELFS_OBJDUMP})
else()
  find_program(ZELFS_READELF NAMES readelf REQUIRED)
  set(ZELFS_BINARY_TOOL ${ZELFS_READELF})
endif()

# zelfs_test_program(<target> [C] [GTEST] <source>... [LINK <item>...])
# A test program: C++ (C99 with C) that includes from tests/, linked with
# zelfs_warnings, the LINK items and, with GTEST, GoogleTest and its main.
function(zelfs_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "C;GTEST" "" "LINK")
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE zelfs_warnings ${arg_LINK})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(arg_C)
    set_target_properties(${target} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF LINKER_LANGUAGE C)
  endif()
  if(arg_GTEST)
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  endif()
endfunction()

# zelfs_gtest(<name> <source>... [LINK <item>...]): a GoogleTest program,
# zelfs_<name>, run whole as the test <name>.
function(zelfs_gtest name)
  zelfs_test_program(zelfs_${name} GTEST ${ARGN})
  add_test(NAME ${name} COMMAND ${ZELFS_RUN} $<TARGET_FILE:zelfs_${name}>)
  set_tests_properties(${name} PROPERTIES LABELS program)
endfunction()

# zelfs_script_test(<name> <script> [<var>=<value>...]): cmake -P <script>
# with -D<var>=<value> for each, and RUN, what starts a program of ours.
function(zelfs_script_test name script)
  list(TRANSFORM ARGN PREPEND "-D")
  string(REPLACE ";" "\\;" run "${ZELFS_RUN}")  # one argument, split again by the script
  set(command ${CMAKE_COMMAND} ${ARGN} "-DRUN=${run}" -P ${script})
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES LABELS script)
endfunction()
