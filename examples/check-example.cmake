# Runs zelfs-example on small trees made afresh under WORK and checks what it
# prints and its exit status; run as
#   cmake -DPROGRAM=<zelfs-example> [-DEMULATOR=<runner>] -DWORK=<dir> -P check-example.cmake
# The trees are named relative to WORK, which is the program's working
# directory, so the system paths it prints are known in advance (and a Windows
# program under Wine needs no drive letter).
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS PROGRAM WORK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check-example: -D${var}=... is required")
  endif()
endforeach()

# A function, not a macro: a macro would read escapes in the text it is given.
set_property(GLOBAL PROPERTY check_example_failures 0)
function(fail text)
  message(SEND_ERROR "check-example: ${text}")
  get_property(count GLOBAL PROPERTY check_example_failures)
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY check_example_failures ${count})
endfunction()

# Runs the program with the given arguments; sets out (stdout as a list of
# lines, without the '\r' a Windows program puts before '\n'), err and status.
function(run)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE result)
  string(REPLACE "\r" "" stdout "${stdout}")
  string(REGEX REPLACE "\n$" "" stdout "${stdout}")
  string(REPLACE ";" "\\;" stdout "${stdout}")
  string(REPLACE "\n" ";" lines "${stdout}")
  set(out "${lines}" PARENT_SCOPE)
  set(err "${stderr}" PARENT_SCOPE)
  set(status "${result}" PARENT_SCOPE)
  set(shown "zelfs-example ${ARGN} exited ${result}; it printed:\n${stdout}\n${stderr}" PARENT_SCOPE)
endfunction()

function(expect_status expected)
  if(NOT status STREQUAL "${expected}")
    fail("expected exit status ${expected}: ${shown}")
  endif()
endfunction()

# The printed lines, in any order, must be exactly the expected ones: entries
# come in the order the platform lists them.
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

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# ---- walk: a tree with nested non-ASCII names, an empty directory, and files
# The file whose full name sorts first is café/données.txt, the one shown.
file(WRITE ${WORK}/tree/café/données.txt "données\tjuste ici\n")
file(WRITE ${WORK}/tree/café/жук/deep.txt "deep\n")
file(MAKE_DIRECTORY ${WORK}/tree/empty)
file(WRITE ${WORK}/tree/zeta "zeta\n")
file(WRITE ${WORK}/tree/жук.bin "binary\n")

run(tree)
expect_status(0)
expect_lines(
  "app: -> tree/"
  "  café/  app:café/ -> tree/café/"
  "    données.txt  app:café/données.txt -> tree/café/données.txt"
  "    жук/  app:café/жук/ -> tree/café/жук/"
  "      deep.txt  app:café/жук/deep.txt -> tree/café/жук/deep.txt"
  "  empty/  app:empty/ -> tree/empty/"
  "  zeta  app:zeta -> tree/zeta"
  "  жук.bin  app:жук.bin -> tree/жук.bin"
  "3 directories, 4 files"
  "first 19 bytes of app:café/données.txt (read through a stub, now at 19, end of file):"
  "\"données\\tjuste ici\\n\"")
# A subdirectory's entries follow its own line: the walk descends by the
# full name the listing handed out.
list(FIND out "    жук/  app:café/жук/ -> tree/café/жук/" parent)
list(FIND out "      deep.txt  app:café/жук/deep.txt -> tree/café/жук/deep.txt" child)
math(EXPR next "${parent} + 1")
if(parent LESS 0 OR NOT child EQUAL next)
  fail("deep.txt does not follow its directory's line: ${shown}")
endif()

# The same tree named in another case: found with --ignore-case, as Windows
# finds it by itself; natively not without it. Natively the translations name
# every level as it is on disk, the mounted path too; Windows takes the
# path as written.
if(PROGRAM MATCHES "\\.exe$")
  set(disk TREE)
else()
  set(disk tree)
endif()
run(--ignore-case TREE)
expect_status(0)
expect_lines(
  "app: -> ${disk}/"
  "  café/  app:café/ -> ${disk}/café/"
  "    données.txt  app:café/données.txt -> ${disk}/café/données.txt"
  "    жук/  app:café/жук/ -> ${disk}/café/жук/"
  "      deep.txt  app:café/жук/deep.txt -> ${disk}/café/жук/deep.txt"
  "  empty/  app:empty/ -> ${disk}/empty/"
  "  zeta  app:zeta -> ${disk}/zeta"
  "  жук.bin  app:жук.bin -> ${disk}/жук.bin"
  "3 directories, 4 files"
  "first 19 bytes of app:café/données.txt (read through a stub, now at 19, end of file):"
  "\"données\\tjuste ici\\n\"")
if(NOT EMULATOR)
  run(TREE)
  expect_status(2)
endif()

# ---- walk: a directory named outside ASCII on the command line reaches the
# library as UTF-8 (a Windows program reads it from the wide command line:
# the ANSI argv would hold other bytes, or '?')
file(WRITE ${WORK}/données/жук.txt "жук\n")
run(données)
expect_status(0)
expect_lines(
  "app: -> données/"
  "  жук.txt  app:жук.txt -> données/жук.txt"
  "0 directories, 1 files"
  "first 7 bytes of app:жук.txt (read through a stub, now at 7, end of file):"
  "\"жук\\n\"")

# ---- walk: nothing to read gives 1, with what there is printed
file(MAKE_DIRECTORY ${WORK}/bare/vide)
run(bare)
expect_status(1)
expect_lines(
  "app: -> bare/"
  "  vide/  app:vide/ -> bare/vide/"
  "1 directories, 0 files"
  "no file found")

# ---- bad arguments give 2, with the usage text on standard error
foreach(args IN ITEMS "" "missing" "tree/zeta" "--write" "--bogus" "tree\;tree"
                      "--write\;missing")
  run(${args})
  expect_status(2)
  if(args STREQUAL "" OR args MATCHES "^--write$|^--bogus$|\;tree$")
    if(NOT err MATCHES "usage: zelfs-example DIR")
      fail("no usage text on standard error: ${shown}")
    endif()
  endif()
endforeach()
run(--help)
expect_status(0)
if(NOT out MATCHES "usage: zelfs-example DIR;       zelfs-example --write DIR")
  fail("--help prints no usage text: ${shown}")
endif()

# ---- write: a new subdirectory each run, the file read back as written
set(text "written by zelfs-example through a stream stub: café\n")
file(MAKE_DIRECTORY ${WORK}/out)
foreach(dir IN ITEMS zelfs-example-données zelfs-example-données-2)
  run(--write out)
  expect_status(0)
  expect_lines(
    "wrote 54 bytes to app:${dir}/café.txt -> out/${dir}/café.txt"
    "read back 54 bytes: \"written by zelfs-example through a stream stub: café\\n\"")
  if(NOT EXISTS ${WORK}/out/${dir}/café.txt)
    fail("--write made no out/${dir}/café.txt: ${shown}")
  else()
    file(READ ${WORK}/out/${dir}/café.txt written)
    if(NOT written STREQUAL text)
      fail("out/${dir}/café.txt holds '${written}'")
    endif()
  endif()
endforeach()

get_property(failures GLOBAL PROPERTY check_example_failures)
if(failures GREATER 0)
  message(FATAL_ERROR "check-example: ${failures} check(s) failed")
endif()
message("check-example: all checks passed")
