cmake_minimum_required(VERSION 3.25)
# What the check scripts (run with cmake -P) share. Messages carry the
# script's name ("check-examples: ..."); require(PROGRAM WORK) stops unless
# those -D values are given.
get_filename_component(check_name "${CMAKE_SCRIPT_MODE_FILE}" NAME_WE)
macro(require)
  foreach(var IN ITEMS ${ARGN})
    if("${${var}}" STREQUAL "")
      message(FATAL_ERROR "${check_name}: -D${var}=... is required")
    endif()
  endforeach()
endmacro()

# stop() ends the script at once; fail() is a failed check, and the script
# goes on (cmake -P still exits 1 at its end). (Functions, not macros: a
# macro would read escapes in the text.)
function(stop text)
  message(FATAL_ERROR "${check_name}: ${text}")
endfunction()
function(fail text)
  message(SEND_ERROR "${check_name}: ${text}")
endfunction()

# run_or_fail(<what> <command> <arg>...): stops unless the command exits 0;
# sets output to what it printed.
function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    stop("${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# configure_and_build(<what> <source> <build> <cmake arg>...): configures
# source into build afresh with the running build's tools (GENERATOR,
# MAKE_PROGRAM; TOOLCHAIN_FILE, or C_COMPILER and CXX_COMPILER) and builds
# it; sets output to what the build printed (verbose: the commands show).
function(configure_and_build what source build)
  file(REMOVE_RECURSE ${build})
  set(args -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
  if(MAKE_PROGRAM)
    list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  if(TOOLCHAIN_FILE)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
  else()
    list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  endif()
  run_or_fail("configuring ${what}" ${CMAKE_COMMAND} ${args} ${ARGN})
  message("${output}")
  run_or_fail("building ${what}" ${CMAKE_COMMAND} --build ${build} --verbose)
  set(output "${output}" PARENT_SCOPE)
endfunction()

# run(<status> <program> <arg>... [PRINTS <line>...]): runs a program of the
# target (under RUN) in WORK, a failed check unless it exits <status> (and,
# with PRINTS, prints those lines); sets out (stdout as a list of lines,
# without the '\r' a Windows program puts before '\n'), err, and shown (all
# of it, for a message).
function(run expected program)
  cmake_parse_arguments(arg "" "" "PRINTS" ${ARGN})  # not PARSE_ARGV: "a;b" is two arguments
  execute_process(COMMAND ${RUN} ${program} ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE result)
  string(REPLACE "\r" "" stdout "${stdout}")
  string(REGEX REPLACE "\n$" "" stdout "${stdout}")
  string(REPLACE ";" "\\;" out "${stdout}")
  string(REPLACE "\n" ";" out "${out}")
  get_filename_component(name "${program}" NAME)
  set(shown "${name} ${arg_UNPARSED_ARGUMENTS} exited ${result}; it printed:\n${stdout}\n${stderr}")
  if(NOT result STREQUAL "${expected}")
    fail("expected exit status ${expected}: ${shown}")
  endif()
  if(DEFINED arg_PRINTS)
    expect_lines(${arg_PRINTS})
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${stderr}" PARENT_SCOPE)
  set(shown "${shown}" PARENT_SCOPE)
endfunction()

# The printed lines, in any order (entries come in the platform's order),
# must be exactly these.
function(expect_lines)
  set(actual ${out})
  set(expected ${ARGN})
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    list(JOIN expected "\n" wanted)
    fail("expected these lines, in any order:\n${wanted}\n${shown}")
  endif()
endfunction()

# The line <child> comes straight after <parent>: a walk descends by the full
# name the listing gave.
function(expect_after parent child)
  list(FIND out "${parent}" at)
  math(EXPR next "${at} + 1")
  list(FIND out "${child}" child_at)
  if(at LESS 0 OR NOT child_at EQUAL next)
    fail("'${child}' does not follow '${parent}': ${shown}")
  endif()
endfunction()

function(expect_file rel text)
  if(NOT EXISTS ${WORK}/${rel})
    fail("no ${rel} was written: ${shown}")
  else()
    file(READ ${WORK}/${rel} written)
    if(NOT written STREQUAL text)
      fail("${rel} holds '${written}', not '${text}'")
    endif()
  endif()
endfunction()

# expect_same(<expected> <actual>): the two files are the same, byte for
# byte; a difference is shown (its first 3,000 characters, with diff -u).
function(expect_same expected actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual}
                  RESULT_VARIABLE differs)
  if(differs)
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND ${DIFF} -u ${expected} ${actual} OUTPUT_VARIABLE shown)
      string(SUBSTRING "${shown}" 0 3000 shown)
    endif()
    fail("${actual} differs from ${expected}:\n${shown}")
  endif()
endfunction()

# needed(<out> <tool> <file>): the libraries a built file names as its
# dependencies: a PE file's imported DLLs (objdump -p), an ELF file's NEEDED
# entries (readelf -d).
function(needed out tool file)
  if(file MATCHES "\\.(exe|dll)$")
    run_or_fail("${tool} -p ${file}" ${tool} -p ${file})
    string(REGEX MATCHALL "DLL Name: +[^ \t\r\n]+" lines "${output}")
  else()
    run_or_fail("${tool} -d ${file}" ${tool} -d ${file})
    string(REGEX MATCHALL "\\(NEEDED\\)[^\r\n]+" lines "${output}")
  endif()
  if(NOT lines)
    stop("found no dependencies of ${file}:\n${output}")
  endif()
  list(TRANSFORM lines REPLACE "^DLL Name: +|^.*\\[|\\]$" "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# expect_system_imports(<objdump> <PE file> [<also allowed DLL>...]): stops
# unless the file imports only Windows' own DLLs and the ones allowed.
# mingw's runtime DLLs (libstdc++-6, libgcc_s_*, libwinpthread-1) are not
# Windows' own: a host does not have them, so they are linked in statically.
function(expect_system_imports objdump file)
  set(allowed kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll shell32.dll ole32.dll
      oleaut32.dll ws2_32.dll bcrypt.dll ucrtbase.dll ${ARGN})
  needed(dlls ${objdump} ${file})
  list(TRANSFORM dlls TOLOWER)
  list(REMOVE_ITEM dlls ${allowed})
  list(FILTER dlls EXCLUDE REGEX "^api-ms-win-.*\\.dll$")
  if(dlls)
    stop("${file} imports DLLs a host does not have: ${dlls}")
  endif()
endfunction()
