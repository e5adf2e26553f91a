# Runs an example host (PROGRAM: zelfs-example, zelfs-load-example or
# zelfs-cpp-example, under RUN) on small trees made afresh in WORK, its
# working directory (so the paths it prints are known in advance, and a
# Windows program under Wine needs no drive letter), and checks what it
# prints, its exit status and what it left on disk. TOOL (readelf or
# objdump) reads the loading host's dependencies.
include(${CMAKE_CURRENT_LIST_DIR}/../tests/checks.cmake)
require(PROGRAM WORK)
get_filename_component(host ${PROGRAM} NAME_WE)
string(REGEX MATCH "\\.exe$" windows "${PROGRAM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(host STREQUAL "zelfs-example")
  # ---- walk: a tree with nested non-ASCII names, an empty directory, and files
  # The file whose full name sorts first is café/données.txt, the one shown.
  file(WRITE ${WORK}/tree/café/données.txt "données\tjuste ici\n")
  file(WRITE ${WORK}/tree/café/жук/deep.txt "deep\n")
  file(MAKE_DIRECTORY ${WORK}/tree/empty)
  file(WRITE ${WORK}/tree/zeta "zeta\n")
  file(WRITE ${WORK}/tree/жук.bin "binary\n")

  # What the walk prints, the tree's levels named as <disk>.
  function(expect_walk disk)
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
  endfunction()
  run(0 ${PROGRAM} tree)
  expect_walk(tree)
  # A subdirectory's entries follow its own line.
  expect_after("    жук/  app:café/жук/ -> tree/café/жук/"
               "      deep.txt  app:café/жук/deep.txt -> tree/café/жук/deep.txt")

  # The same tree named in another case: found with --ignore-case, as Windows
  # finds it by itself; natively not without it. Natively the translations name
  # every level as it is on disk, the mounted path too; Windows takes the
  # path as written.
  set(disk tree)
  if(windows)
    set(disk TREE)
  endif()
  run(0 ${PROGRAM} --ignore-case TREE)
  expect_walk(${disk})
  if(NOT windows)
    run(2 ${PROGRAM} TREE)
  endif()

  # ---- walk: a directory named outside ASCII on the command line reaches the
  # library as UTF-8 (a Windows program reads it from the wide command line:
  # the ANSI argv would hold other bytes, or '?')
  file(WRITE ${WORK}/données/жук.txt "жук\n")
  run(0 ${PROGRAM} données PRINTS
    "app: -> données/"
    "  жук.txt  app:жук.txt -> données/жук.txt"
    "0 directories, 1 files"
    "first 7 bytes of app:жук.txt (read through a stub, now at 7, end of file):"
    "\"жук\\n\"")

  # ---- walk: nothing to read gives 1, with what there is printed
  file(MAKE_DIRECTORY ${WORK}/bare/vide)
  run(1 ${PROGRAM} bare PRINTS
    "app: -> bare/"
    "  vide/  app:vide/ -> bare/vide/"
    "1 directories, 0 files"
    "no file found")

  # ---- bad arguments give 2, with the usage text on standard error
  foreach(args IN ITEMS "" "missing" "tree/zeta" "--write" "--bogus" "tree\;tree"
                        "--write\;missing")
    run(2 ${PROGRAM} ${args})
    if(args STREQUAL "" OR args MATCHES "^--write$|^--bogus$|\;tree$")
      if(NOT err MATCHES "usage: zelfs-example DIR")
        fail("no usage text on standard error: ${shown}")
      endif()
    endif()
  endforeach()
  run(0 ${PROGRAM} --help)
  if(NOT out MATCHES "usage: zelfs-example DIR;       zelfs-example --write DIR")
    fail("--help prints no usage text: ${shown}")
  endif()

  # ---- write: a new subdirectory each run, the file read back as written
  set(text "written by zelfs-example through a stream stub: café\n")
  file(MAKE_DIRECTORY ${WORK}/out)
  foreach(dir IN ITEMS zelfs-example-données zelfs-example-données-2)
    run(0 ${PROGRAM} --write out PRINTS
      "wrote 54 bytes to app:${dir}/café.txt -> out/${dir}/café.txt"
      "read back 54 bytes: \"written by zelfs-example through a stream stub: café\\n\"")
    expect_file(out/${dir}/café.txt "${text}")
  endforeach()

elseif(host STREQUAL "zelfs-load-example")
  # ---- not linked with the library: its dependencies do not name it, and
  # it runs without it (and says so) when the library is not there.
  needed(needed ${TOOL} ${PROGRAM})
  if(needed MATCHES "zelfs")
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
  if(NOT windows)
    file(LOCK /tmp/zelfs-deb-test.lock GUARD PROCESS TIMEOUT 900)
    string(REPLACE ":" ";" library_path "$ENV{LD_LIBRARY_PATH}")
    foreach(dir IN LISTS library_path ITEMS /lib /usr/lib /usr/local/lib)
      file(GLOB found ${dir}/libzelfs.so.0 ${dir}/*/libzelfs.so.0)
      list(APPEND installed ${found})
    endforeach()
  endif()
  if(installed)
    message("check-examples: left out the run without the library: the system has ${installed}")
  else()
    run(1 ${WORK}/alone/${name} tree)
    if(NOT err MATCHES "cannot load (zelfs\\.dll|libzelfs\\.so\\.0)")
      fail("no word that the library is missing: ${shown}")
    endif()
    if(EXISTS "${WORK}/tree/chargé")
      fail("without the library something was written: ${shown}")
    endif()
  endif()

  # ---- with the library beside it: one file written, closed, read back
  set(text "loaded at run time: données\n")
  run(0 ${PROGRAM} tree PRINTS
    "wrote 29 bytes to chargé/café.txt"
    "read back 29 bytes: loaded at run time: données")
  expect_file(tree/chargé/café.txt "${text}")

  # ---- a failure reported with the code's text, through the loaded exports
  run(3 ${PROGRAM} manquant PRINTS "zelfsOpenDir failed: not found")
  run(2 ${PROGRAM})

elseif(host STREQUAL "zelfs-cpp-example")
  # ---- a tree with nested non-ASCII names and an empty directory
  file(WRITE ${WORK}/tree/café/données.txt "données\n")
  file(MAKE_DIRECTORY ${WORK}/tree/café/жук)
  file(WRITE ${WORK}/tree/zeta "zeta\n")
  run(0 ${PROGRAM} tree PRINTS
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
  expect_after("  notes/" "    café.txt")

  run(1 ${PROGRAM} manquant PRINTS "manquant: not found")
  run(2 ${PROGRAM})

endif()
