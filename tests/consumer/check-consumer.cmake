# One step of the consumer checks (CMakeLists.txt beside it registers them); run as
#   cmake -DSTEP=<step> -DBUILD_DIR=<zelfs build> -DSOURCE_DIR=<zelfs source>
#         -DWORK=<scratch> -DVERSION=<x.y.z> -DGENERATOR=... [more] -P check-consumer.cmake
#
#   install           cmake --install into WORK/prefix; the tree's layout; on
#                     Linux the SONAME (readelf -d) and the library's links
#   find_package      the consumer through find_package(zelfs CONFIG), built
#                     and run
#   pkg_config        the consumer through pkg-config, built and run
#   add_subdirectory  the consumer with the source tree added as a
#                     subdirectory, built and run
#   package           a Release build of the source tree, installed (no
#                     debug file unless its component is asked for), packed
#                     by cpack;
#                     the archives' contents, file by file, the library
#                     stripped and its debug file packed apart; the consumer
#                     built against the unpacked archive (-Dzelfs_DIR=...)
#                     and run
#   deb               (Linux, as root) a Release build for /usr packed by
#                     cpack -G DEB; libzelfs0 and libzelfs-dev installed with
#                     dpkg -i, the consumer built against them by
#                     find_package and by pkg-config (with no hint where
#                     they are) and run, and both removed again with dpkg -r.
#                     One run at a time on the machine (a lock file); skipped,
#                     saying why, when not root, without dpkg, or when a
#                     zelfs package is installed already (it is left alone)
#
# The consumer is the project in host/. On Windows (TARGET_WINDOWS) it is
# configured with TOOLCHAIN_FILE, run under RUN (cmake/wine-run), and
# must import nothing but system DLLs (../checks.cmake) and
# zelfs.dll, read with OBJDUMP. Built through the CMake package or the source
# tree it has zelfs.dll copied beside it by its build; through pkg-config it
# finds it on WINEPATH. The package step's Release build of the tree makes
# warnings errors when WARNING_AS_ERROR is on (the build's own setting).
include(${CMAKE_CURRENT_LIST_DIR}/../checks.cmake)
require(STEP BUILD_DIR SOURCE_DIR WORK VERSION GENERATOR)

set(prefix ${WORK}/prefix)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()

function(expect_files root)
  set(missing "")
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${root}/${file})
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    file(GLOB_RECURSE present RELATIVE ${root} LIST_DIRECTORIES false ${root}/*)
    list(JOIN missing "\n  " missing)
    list(JOIN present "\n  " present)
    message(FATAL_ERROR "check-consumer: missing under ${root}:\n  ${missing}\nit holds:\n  ${present}")
  endif()
endfunction()

# The installed library directory: the one that holds the CMake package.
function(find_libdir out)
  file(GLOB_RECURSE configs ${prefix}/*/zelfsConfig.cmake)
  list(LENGTH configs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "check-consumer: ${count} zelfsConfig.cmake under ${prefix}: ${configs}")
  endif()
  get_filename_component(dir "${configs}" DIRECTORY)  # <libdir>/cmake/zelfs
  get_filename_component(dir "${dir}/../.." ABSOLUTE)
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# Configures, builds and runs the consumer (host/) in WORK/<name>; on Windows with
# dll_dir on WINEPATH, or with zelfs.dll beside the program when dll_dir is "".
function(build_and_run name mode dll_dir)
  set(build ${WORK}/${name})
  file(REMOVE_RECURSE ${build})
  set(args -S ${CMAKE_CURRENT_LIST_DIR}/host -B ${build} -G ${GENERATOR}
      -DZELFS_CONSUMER_MODE=${mode} -DZELFS_EXPECTED_VERSION=${VERSION}
      -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON ${ARGN})
  if(MAKE_PROGRAM)
    list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  if(CONFIG)
    list(APPEND args -DCMAKE_BUILD_TYPE=${CONFIG})
  endif()
  if(TOOLCHAIN_FILE)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
  else()
    list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  endif()
  if(SANITIZE)
    # A library built with sanitizers loads only into a program built with them.
    list(APPEND args "-DCMAKE_C_FLAGS=-fsanitize=${SANITIZE}"
         "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE}" "-DZELFS_SANITIZE=${SANITIZE}")
  endif()
  run_or_fail("configuring the consumer (${mode})" ${CMAKE_COMMAND} ${args})
  message("${output}")
  run_or_fail("building the consumer (${mode})" ${CMAKE_COMMAND} --build ${build} ${config_args})

  file(GLOB program ${build}/consumer ${build}/consumer.exe ${build}/*/consumer ${build}/*/consumer.exe)
  list(LENGTH program count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "check-consumer: expected one consumer program in ${build}, found: ${program}")
  endif()
  if(TARGET_WINDOWS)
    # zelfs.dll and Windows' own DLLs, nothing else.
    foreign_imports(foreign ${OBJDUMP} ${program} zelfs.dll)
    if(foreign)
      message(FATAL_ERROR "check-consumer: ${program} imports DLLs a host does not have: ${foreign}")
    endif()
    get_filename_component(program_dir "${program}" DIRECTORY)
    if(dll_dir)
      set(ENV{WINEPATH} "${dll_dir}")
    elseif(NOT EXISTS "${program_dir}/zelfs.dll")
      message(FATAL_ERROR "check-consumer: the consumer's build put no zelfs.dll beside it")
    else()
      unset(ENV{WINEPATH})
    endif()
  endif()
  # It writes in its working directory; a fresh one each run.
  file(MAKE_DIRECTORY ${build}/run)
  execute_process(COMMAND ${RUN} ${program} WORKING_DIRECTORY ${build}/run
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out MATCHES "consumer: ok")
    message(FATAL_ERROR "check-consumer: the consumer (${mode}) exited ${result}:\n${out}\n${err}")
  endif()
  if(NOT EXISTS "${build}/run/données/café.txt")
    message(FATAL_ERROR "check-consumer: the consumer (${mode}) left no données/café.txt")
  endif()
  message("check-consumer: the consumer built through ${mode} runs")
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${prefix})
  run_or_fail("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})
  find_libdir(libdir)
  file(RELATIVE_PATH lib ${prefix} ${libdir})
  expect_files(${prefix} include/zelfs.h include/zelfs_version.h include/zelfs.hpp
    ${lib}/cmake/zelfs/zelfsConfig.cmake ${lib}/cmake/zelfs/zelfsConfigVersion.cmake
    ${lib}/cmake/zelfs/zelfsTargets.cmake ${lib}/pkgconfig/zelfs.pc
    share/doc/zelfs/README.md share/doc/zelfs/LICENSE)
  file(READ ${prefix}/include/zelfs.h installed)
  file(READ ${SOURCE_DIR}/include/zelfs.h source)
  if(NOT installed STREQUAL source)
    message(FATAL_ERROR "check-consumer: the installed zelfs.h is not include/zelfs.h")
  endif()
  if(TARGET_WINDOWS)
    expect_files(${prefix} bin/zelfs.dll ${lib}/zelfs.dll.a ${lib}/zelfs.lib ${lib}/zelfs.def)
  else()
    set(real ${lib}/libzelfs.so.${VERSION})
    expect_files(${prefix} ${real} ${lib}/libzelfs.so.${major} ${lib}/libzelfs.so)
    foreach(link IN ITEMS libzelfs.so.${major} libzelfs.so)
      if(NOT IS_SYMLINK ${prefix}/${lib}/${link})
        message(FATAL_ERROR "check-consumer: ${lib}/${link} is not a link")
      endif()
      file(REAL_PATH ${prefix}/${lib}/${link} target)
      file(REAL_PATH ${prefix}/${real} expected)
      if(NOT target STREQUAL expected)
        message(FATAL_ERROR "check-consumer: ${lib}/${link} leads to ${target}, not ${real}")
      endif()
    endforeach()
    run_or_fail("readelf -d" ${READELF} -d ${prefix}/${real})
    if(NOT output MATCHES "\\(SONAME\\)[^\n]*\\[libzelfs\\.so\\.${major}\\]")
      message(FATAL_ERROR "check-consumer: no SONAME libzelfs.so.${major} in:\n${output}")
    endif()
  endif()
  message("check-consumer: installed into ${prefix}")

elseif(STEP STREQUAL "find_package")
  find_libdir(libdir)
  build_and_run(find-package package "" "-DCMAKE_PREFIX_PATH=${prefix}")

elseif(STEP STREQUAL "pkg_config")
  find_libdir(libdir)
  # Only the installed tree's zelfs.pc, never one installed on the machine.
  set(ENV{PKG_CONFIG_LIBDIR} "${libdir}/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  build_and_run(pkg-config pkg-config "${prefix}/bin" "-DCMAKE_PREFIX_PATH=${prefix}")

elseif(STEP STREQUAL "add_subdirectory")
  build_and_run(add-subdirectory subdirectory "" "-DZELFS_SOURCE_DIR=${SOURCE_DIR}")
  # The host's build folder is the host's: zelfs writes no compile_commands.json into it.
  if(EXISTS ${WORK}/add-subdirectory/compile_commands.json)
    message(FATAL_ERROR "check-consumer: zelfs added by add_subdirectory wrote compile_commands.json")
  endif()

elseif(STEP STREQUAL "package")
  # What a host gets is a Release build: configure one of the source tree,
  # without tests or the example, and without sanitizers.
  set(release ${WORK}/release)
  file(REMOVE_RECURSE ${release})
  set(args -S ${SOURCE_DIR} -B ${release} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
      -DZELFS_BUILD_TESTS=OFF -DZELFS_BUILD_EXAMPLES=OFF)
  if(WARNING_AS_ERROR)
    list(APPEND args -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
  endif()
  if(MAKE_PROGRAM)
    list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  if(TOOLCHAIN_FILE)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
  else()
    list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  endif()
  run_or_fail("configuring a Release build" ${CMAKE_COMMAND} ${args})
  run_or_fail("building the Release build" ${CMAKE_COMMAND} --build ${release} --config Release)

  # A plain install leaves the debug file out; asked for, it lies beside the
  # library.
  set(plain ${WORK}/release-prefix)
  file(REMOVE_RECURSE ${plain})
  run_or_fail("cmake --install of the Release build" ${CMAKE_COMMAND} --install ${release}
              --prefix ${plain})
  file(GLOB_RECURSE debug_files ${plain}/*.debug)
  if(debug_files)
    message(FATAL_ERROR "check-consumer: a plain cmake --install installed ${debug_files}")
  endif()
  run_or_fail("cmake --install --component debug" ${CMAKE_COMMAND} --install ${release}
              --prefix ${plain} --component debug)
  file(GLOB_RECURSE debug_files RELATIVE ${plain} ${plain}/*.debug)
  if(TARGET_WINDOWS)
    set(debug_expected bin/zelfs.dll.debug)
  else()
    file(GLOB_RECURSE debug_expected RELATIVE ${plain} ${plain}/*/libzelfs.so.${VERSION})
    set(debug_expected ${debug_expected}.debug)
  endif()
  if(NOT debug_files STREQUAL debug_expected)
    message(FATAL_ERROR "check-consumer: the debug component installed '${debug_files}', "
                        "not '${debug_expected}'")
  endif()

  # cpack run from elsewhere writes into the build folder, never where it runs.
  set(elsewhere ${WORK}/cpack-cwd)
  file(REMOVE_RECURSE ${elsewhere})
  file(MAKE_DIRECTORY ${elsewhere})
  get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
  find_program(CPACK NAMES cpack HINTS ${cmake_bin} REQUIRED)
  run_or_fail("cpack" ${CMAKE_COMMAND} -E chdir ${elsewhere}
              ${CPACK} --config ${release}/CPackConfig.cmake)
  file(GLOB strays ${elsewhere}/*)
  if(strays)
    message(FATAL_ERROR "check-consumer: cpack wrote where it was run: ${strays}")
  endif()

  if(TARGET_WINDOWS)
    set(system win32)
    set(extension zip)
    set(library bin/zelfs.dll)
    set(expected ${library} lib/zelfs.dll.a lib/zelfs.lib lib/zelfs.def
        share/zelfs/i686-w64-mingw32.cmake)
  else()
    set(system Linux)
    set(extension tar.gz)
    set(library lib/libzelfs.so.${VERSION})
    set(expected ${library} lib/libzelfs.so.${major} lib/libzelfs.so)
  endif()
  list(APPEND expected include/zelfs.h include/zelfs_version.h include/zelfs.hpp
       lib/cmake/zelfs/zelfsConfig.cmake lib/cmake/zelfs/zelfsConfigVersion.cmake
       lib/cmake/zelfs/zelfsTargets.cmake lib/cmake/zelfs/zelfsTargets-release.cmake
       lib/pkgconfig/zelfs.pc
       share/doc/zelfs/README.md share/doc/zelfs/LICENSE share/doc/zelfs/reference.md)
  set(top zelfs-${VERSION}-${system})
  set(main ${release}/packages/${top}.${extension})
  set(debug ${release}/packages/${top}-debug.${extension})

  # Every file of an archive, under its one top folder, is one of these.
  function(expect_archive archive)
    if(NOT EXISTS "${archive}")
      file(GLOB made ${release}/packages/*)
      message(FATAL_ERROR "check-consumer: no ${archive}; cpack made: ${made}")
    endif()
    run_or_fail("listing ${archive}" ${CMAKE_COMMAND} -E tar tf ${archive})
    string(REPLACE "\r" "" output "${output}")
    string(REPLACE "\n" ";" entries "${output}")
    list(FILTER entries EXCLUDE REGEX "(^|/)$")
    set(files ${ARGN})
    list(TRANSFORM files PREPEND "${top}/")
    list(SORT entries)
    list(SORT files)
    if(NOT entries STREQUAL files)
      list(JOIN entries "\n  " held)
      list(JOIN files "\n  " wanted)
      message(FATAL_ERROR "check-consumer: ${archive} holds:\n  ${held}\nnot:\n  ${wanted}")
    endif()
  endfunction()
  expect_archive(${main} ${expected})
  expect_archive(${debug} ${library}.debug)

  # Both archives unpacked into one folder: the debug file lies beside the
  # library, where its debug link sends a debugger.
  set(unpacked ${WORK}/unpacked)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  foreach(archive IN ITEMS ${main} ${debug})
    run_or_fail("unpacking ${archive}" ${CMAKE_COMMAND} -E chdir ${unpacked}
                ${CMAKE_COMMAND} -E tar xf ${archive})
  endforeach()
  set(root ${unpacked}/${top})
  function(sections file out)
    if(TARGET_WINDOWS)
      run_or_fail("objdump -h ${file}" ${OBJDUMP} -h ${file})
    else()
      run_or_fail("readelf -S ${file}" ${READELF} -S -W ${file})
    endif()
    set(${out} "${output}" PARENT_SCOPE)
  endfunction()
  sections(${root}/${library} stripped)
  if(stripped MATCHES "\\.debug_[a-z]+" OR stripped MATCHES " \\.symtab ")
    message(FATAL_ERROR "check-consumer: ${library} in the archive is not stripped:\n${stripped}")
  endif()
  if(NOT stripped MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "check-consumer: ${library} in the archive has no debug link:\n${stripped}")
  endif()
  if(TARGET_WINDOWS AND NOT stripped MATCHES "\\.rsrc")
    message(FATAL_ERROR "check-consumer: ${library} in the archive has no resources:\n${stripped}")
  endif()
  sections(${root}/${library}.debug kept)
  if(NOT kept MATCHES "\\.debug_info" OR NOT kept MATCHES "\\.debug_line")
    message(FATAL_ERROR "check-consumer: ${library}.debug holds no debug information:\n${kept}")
  endif()
  run_or_fail("reading the debug link" ${OBJCOPY} --dump-section .gnu_debuglink=${WORK}/debuglink
              ${root}/${library} ${WORK}/debuglink-copy)
  file(STRINGS ${WORK}/debuglink link LIMIT_COUNT 1)
  get_filename_component(name ${library} NAME)
  if(NOT link STREQUAL "${name}.debug")
    message(FATAL_ERROR "check-consumer: ${library}'s debug link names '${link}', not ${name}.debug")
  endif()
  message("check-consumer: ${main} and ${debug} hold what they should")

  # A host's build given the unpacked archive's package folder, as a cross
  # build must be (its toolchain searches only its own root); for Windows,
  # with the archive's own toolchain file, as the reference shows.
  set(SANITIZE "")
  if(TARGET_WINDOWS)
    set(TOOLCHAIN_FILE ${root}/share/zelfs/i686-w64-mingw32.cmake)
  endif()
  build_and_run(from-archive package "" "-Dzelfs_DIR=${root}/lib/cmake/zelfs")

elseif(STEP STREQUAL "deb")
  # What the test registers as a skip.
  macro(skip why)
    message("check-consumer: skipped: ${why}")
    return()
  endmacro()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    skip("installing the .deb packages needs root (uid ${uid})")
  endif()
  find_program(DPKG NAMES dpkg)
  find_program(DPKG_QUERY NAMES dpkg-query)
  if(NOT DPKG OR NOT DPKG_QUERY)
    skip("no dpkg on this machine")
  endif()
  set(packages libzelfs-dev libzelfs${major})
  # Every build tree's test installs the same packages into /usr: one at a
  # time on the machine, whichever tree or ctest runs it.
  file(LOCK /tmp/zelfs-deb-test.lock GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "check-consumer: no lock on /tmp/zelfs-deb-test.lock: ${locked}")
  endif()
  function(installed out)
    set(found "")
    foreach(package IN LISTS packages)
      execute_process(COMMAND ${DPKG_QUERY} -W -f=${package}:\${db:Status-Status} ${package}
        OUTPUT_VARIABLE status ERROR_QUIET)
      if(status MATCHES ":(installed|unpacked|half-.*|config-files|triggers-.*)$")
        list(APPEND found ${package})
      endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
  endfunction()
  installed(before)
  if(before)
    skip("${before} already installed (or not purged) on this machine; left as it is")
  endif()

  set(release ${WORK}/deb-release)
  file(REMOVE_RECURSE ${release})
  set(args -S ${SOURCE_DIR} -B ${release} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=/usr -DZELFS_BUILD_TESTS=OFF -DZELFS_BUILD_EXAMPLES=OFF
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  if(MAKE_PROGRAM)
    list(APPEND args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  run_or_fail("configuring a Release build for /usr" ${CMAKE_COMMAND} ${args})
  run_or_fail("building it" ${CMAKE_COMMAND} --build ${release} --config Release)
  get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
  find_program(CPACK NAMES cpack HINTS ${cmake_bin} REQUIRED)
  run_or_fail("cpack -G DEB" ${CPACK} -G DEB --config ${release}/CPackConfig.cmake)
  file(GLOB debs ${release}/packages/*.deb)
  set(wanted "")
  foreach(package IN LISTS packages)
    file(GLOB deb ${release}/packages/${package}_${VERSION}_*.deb)
    if(NOT deb)
      message(FATAL_ERROR "check-consumer: cpack made no ${package} package: ${debs}")
    endif()
    list(APPEND wanted ${deb})
  endforeach()
  foreach(deb IN LISTS wanted)
    run_or_fail("dpkg-deb -c ${deb}" dpkg-deb -c ${deb})
    if(output MATCHES "\\.debug")
      message(FATAL_ERROR "check-consumer: ${deb} holds a debug file:\n${output}")
    endif()
  endforeach()

  # From here on the packages are removed again whatever happens.
  execute_process(COMMAND ${DPKG} -i ${wanted} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(failure "")
  if(NOT result EQUAL 0)
    set(failure "dpkg -i failed (${result}):\n${out}\n${err}")
  else()
    # A failed step sets failure instead of stopping, so the removal runs.
    function(try_build name mode)
      set(SANITIZE "")
      unset(ENV{PKG_CONFIG_LIBDIR})
      unset(ENV{PKG_CONFIG_PATH})
      unset(ENV{PKG_CONFIG_SYSROOT_DIR})
      execute_process(COMMAND ${CMAKE_COMMAND} -DSTEP=deb-host -DNAME=${name} -DMODE=${mode}
        -DBUILD_DIR=${BUILD_DIR} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DVERSION=${VERSION}
        -DGENERATOR=${GENERATOR} -DMAKE_PROGRAM=${MAKE_PROGRAM} -DC_COMPILER=${C_COMPILER}
        -DCXX_COMPILER=${CXX_COMPILER} -DCONFIG=${CONFIG} -P ${CMAKE_CURRENT_LIST_FILE}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
      message("${out}${err}")
      if(NOT result EQUAL 0)
        set(failure "${failure}the consumer against the packages (${mode}) failed\n" PARENT_SCOPE)
      endif()
    endfunction()
    try_build(deb-find-package package)
    try_build(deb-pkg-config pkg-config)
  endif()
  # Purged, not only removed: dpkg's list keeps no trace of them either.
  execute_process(COMMAND ${DPKG} -r ${packages} COMMAND_ECHO NONE RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    execute_process(COMMAND ${DPKG} --purge ${packages} RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  installed(after)
  if(after OR NOT result EQUAL 0)
    message(FATAL_ERROR "check-consumer: dpkg -r left ${after} installed (${result}):\n${out}\n${err}")
  endif()
  if(EXISTS /usr/include/zelfs.h)
    message(FATAL_ERROR "check-consumer: /usr/include/zelfs.h is still there after dpkg -r")
  endif()
  if(failure)
    message(FATAL_ERROR "check-consumer: ${failure}")
  endif()
  message("check-consumer: libzelfs${major} and libzelfs-dev installed, used and removed")

elseif(STEP STREQUAL "deb-host")
  # (Run by the deb step while its packages are installed.) Nothing tells
  # the consumer where zelfs is: the system's own search finds it.
  build_and_run(${NAME} ${MODE} "")
  if(MODE STREQUAL "package")
    file(STRINGS ${WORK}/${NAME}/CMakeCache.txt dir REGEX "^zelfs_DIR:")
    if(NOT dir MATCHES "=/usr/lib/")
      message(FATAL_ERROR "check-consumer: find_package found zelfs elsewhere: ${dir}")
    endif()
  else()
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    run_or_fail("pkg-config" ${PKG_CONFIG} --cflags --libs zelfs)
    string(STRIP "${output}" flags)
    # Under /usr the folders are the system's, and pkg-config leaves them out.
    if(NOT flags STREQUAL "-lzelfs")
      message(FATAL_ERROR "check-consumer: pkg-config --cflags --libs zelfs gives '${flags}', not -lzelfs")
    endif()
  endif()

else()
  message(FATAL_ERROR "check-consumer: unknown STEP '${STEP}'")
endif()
