# Runs zelfs-load-example or zelfs-cpp-example on small trees made afresh
# under WORK and checks what it prints, its exit status and what it left on
# disk; run as
#   cmake -DHOST=load|cpp -DPROGRAM=<program> [-DEMULATOR=<runner>] -DWORK=<dir>
#         (-DREADELF=<readelf> | -DOBJDUMP=<objdump>) -P check-hosts.cmake
# The trees are named relative to WORK, the program's working directory, so
# the paths it prints are known in advance.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS HOST PROGRAM WORK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check-hosts: -D${var}=... is required")
  endif()
endforeach()

set_property(GLOBAL PROPERTY check_hosts_failures 0)
function(fail text)
  message(SEND_ERROR "check-hosts: ${text}")
  get_property(count GLOBAL PROPERTY check_hosts_failures)
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY check_hosts_failures ${count})
endfunction()

# Runs program with the arguments; sets out (stdout as a list of lines,
# without the '\r' a Windows program puts before '\n'), err, status, shown.
function(run program)
  execute_process(COMMAND ${EMULATOR} ${program} ${ARGN}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE result)
  string(REPLACE "\r" "" stdout "${stdout}")
  string(REGEX REPLACE "\n$" "" stdout "${stdout}")
  string(REPLACE ";" "\\;" stdout "${stdout}")
  string(REPLACE "\n" ";" lines "${stdout}")
  set(out "${lines}" PARENT_SCOPE)
  set(err "${stderr}" PARENT_SCOPE)
  set(status "${result}" PARENT_SCOPE)
  get_filename_component(name ${program} NAME)
  set(shown "${name} ${ARGN} exited ${result}; it printed:\n${stdout}\n${stderr}" PARENT_SCOPE)
endfunction()

function(expect_status expected)
  if(NOT status STREQUAL "${expected}")
    fail("expected exit status ${expected}: ${shown}")
  endif()
endfunction()

# The printed lines, in any order, must be exactly the expected ones.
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

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(HOST STREQUAL "load")
  # ---- not linked with the library: its dependencies do not name it, and
  # it runs without it (and says so) when the library is not there.
  if(OBJDUMP)
    execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" needed "${headers}")
  elseif(READELF)
    execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
    string(REGEX MATCHALL "\\(NEEDED\\)[^\r\n]+" needed "${headers}")
  else()
    message(FATAL_ERROR "check-hosts: -DREADELF=... or -DOBJDUMP=... is required for load")
  endif()
  if(NOT result EQUAL 0 OR NOT needed)
    fail("found no dependencies of ${PROGRAM} (${result}):\n${headers}")
  elseif(needed MATCHES "zelfs")
    fail("${PROGRAM} is linked with the library: ${needed}")
  endif()

  get_filename_component(name ${PROGRAM} NAME)
  file(COPY ${PROGRAM} DESTINATION ${WORK}/alone)
  file(MAKE_DIRECTORY ${WORK}/tree)
  # Natively the program alone falls back on the system's loader, which
  # finds a libzelfs.so.0 installed on the machine: the package_deb test's,
  # for a few seconds (its lock, shared by every build tree, keeps it out
  # while this runs), or one installed for good (then this case cannot be
  # shown here, and is said to be left out).
  set(installed "")
  if(READELF)
    file(LOCK /tmp/zelfs-deb-test.lock GUARD PROCESS TIMEOUT 900)
    string(REPLACE ":" ";" library_path "$ENV{LD_LIBRARY_PATH}")
    foreach(dir IN LISTS library_path ITEMS /lib /usr/lib /usr/local/lib)
      file(GLOB found ${dir}/libzelfs.so.0 ${dir}/*/libzelfs.so.0)
      list(APPEND installed ${found})
    endforeach()
  endif()
  if(installed)
    message("check-hosts: left out the run without the library: the system has ${installed}")
  else()
    run(${WORK}/alone/${name} tree)
    expect_status(1)
    if(NOT err MATCHES "cannot load (zelfs\\.dll|libzelfs\\.so\\.0)")
      fail("no word that the library is missing: ${shown}")
    endif()
    if(EXISTS "${WORK}/tree/chargé")
      fail("without the library something was written: ${shown}")
    endif()
  endif()

  # ---- with the library beside it: one file written, closed, read back
  set(text "loaded at run time: données\n")
  run(${PROGRAM} tree)
  expect_status(0)
  expect_lines(
    "wrote 29 bytes to chargé/café.txt"
    "read back 29 bytes: loaded at run time: données")
  expect_file(tree/chargé/café.txt "${text}")

  # ---- a failure reported with the code's text, through the loaded exports
  run(${PROGRAM} manquant)
  expect_status(3)
  expect_lines("zelfsOpenDir failed: not found")
  run(${PROGRAM})
  expect_status(2)

elseif(HOST STREQUAL "cpp")
  # ---- a tree with nested non-ASCII names and an empty directory
  file(WRITE ${WORK}/tree/café/données.txt "données\n")
  file(MAKE_DIRECTORY ${WORK}/tree/café/жук)
  file(WRITE ${WORK}/tree/zeta "zeta\n")
  run(${PROGRAM} tree)
  expect_status(0)
  expect_lines(
    "wrote 26 bytes to notes/café.txt"
    "read back 26 bytes from app:notes/café.txt -> tree/notes/café.txt: written through zelfs.hpp"
    "tree:"
    "  café/"
    "    données.txt"
    "    жук/"
    "  notes/"
    "    café.txt"
    "  zeta")
  expect_file(tree/notes/café.txt "written through zelfs.hpp\n")
  # A directory's entries follow its own line: the walk descends by the full
  # name the listing gave.
  list(FIND out "  notes/" parent)
  list(FIND out "    café.txt" child)
  math(EXPR next "${parent} + 1")
  if(parent LESS 0 OR NOT child EQUAL next)
    fail("café.txt does not follow notes/: ${shown}")
  endif()

  run(${PROGRAM} manquant)
  expect_status(1)
  expect_lines("manquant: not found")
  run(${PROGRAM})
  expect_status(2)

else()
  message(FATAL_ERROR "check-hosts: HOST must be load or cpp, not '${HOST}'")
endif()

get_property(failures GLOBAL PROPERTY check_hosts_failures)
if(failures GREATER 0)
  message(FATAL_ERROR "check-hosts: ${failures} check(s) failed")
endif()
message("check-hosts: all checks passed")
