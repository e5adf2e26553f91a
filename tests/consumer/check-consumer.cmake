# One step of the consumer checks (CMakeLists.txt beside it registers them
# and says what each step checks):
#   cmake -DSTEP=<step> -DBUILD_DIR=<zelfs build> -DSOURCE_DIR=<zelfs source>
#         -DWORK=<scratch> -DVERSION=<x.y.z> -DLIBDIR=<its install's lib folder>
#         -DGENERATOR=... [more] -P check-consumer.cmake
# Each consumer (host/) is configured, built and run (under RUN), and must
# leave données/café.txt. On Windows (TARGET_WINDOWS) it is configured with
# TOOLCHAIN_FILE and must import nothing but Windows' DLLs and zelfs.dll
# (read with OBJDUMP); its build puts zelfs.dll beside it, except through
# pkg-config, where WINEPATH finds it.
include(${CMAKE_CURRENT_LIST_DIR}/../checks.cmake)
require(STEP BUILD_DIR SOURCE_DIR WORK VERSION GENERATOR LIBDIR)
set(prefix ${WORK}/prefix)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
find_program(CPACK NAMES cpack HINTS ${cmake_bin} REQUIRED)

# installed_files(<out> <lib> <config>): what an install from a build of
# config holds, file by file, with its library folder lib; sets library to
# the library's own file.
function(installed_files out lib config)
  set(files include/zelfs.h include/zelfs_errors.h include/zelfs_version.h include/zelfs.hpp
      ${lib}/cmake/zelfs/zelfsConfig.cmake ${lib}/cmake/zelfs/zelfsConfigVersion.cmake
      ${lib}/cmake/zelfs/zelfsTargets.cmake ${lib}/cmake/zelfs/zelfsTargets-${config}.cmake
      ${lib}/pkgconfig/zelfs.pc share/doc/zelfs/README.md share/doc/zelfs/LICENSE
      share/doc/zelfs/reference.md)
  if(TARGET_WINDOWS)
    set(library bin/zelfs.dll)
    list(APPEND files ${lib}/zelfs.dll.a ${lib}/zelfs.lib ${lib}/zelfs.def
         share/zelfs/i686-w64-mingw32.cmake)
  else()
    set(library ${lib}/libzelfs.so.${VERSION})
    list(APPEND files ${lib}/libzelfs.so.${major} ${lib}/libzelfs.so)
  endif()
  set(${out} ${files} ${library} PARENT_SCOPE)
  set(library ${library} PARENT_SCOPE)
endfunction()

# The files (links too) under root are exactly these, or none.
function(expect_tree root)
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  set(expected ${ARGN})
  list(SORT present)
  list(SORT expected)
  if(NOT "${present}" STREQUAL "${expected}")
    stop("${root} holds:\n  ${present}\nnot:\n  ${expected}")
  endif()
endfunction()

# Builds and runs the consumer in WORK/<name>, through mode.
function(build_and_run name mode)
  set(build ${WORK}/${name})
  set(args -DZELFS_CONSUMER_MODE=${mode} -DZELFS_EXPECTED_VERSION=${VERSION} ${ARGN})
  if(CONFIG)
    list(APPEND args -DCMAKE_BUILD_TYPE=${CONFIG})
  endif()
  if(SANITIZE)
    # A library built with sanitizers loads only into a program built with them.
    list(APPEND args "-DCMAKE_C_FLAGS=-fsanitize=${SANITIZE}"
         "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE}")
  endif()
  configure_and_build("the consumer (${mode})" ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host ${build}
                      ${args})
  set(program ${build}/consumer)
  if(TARGET_WINDOWS)
    set(program ${program}.exe)
    expect_system_imports(${OBJDUMP} ${program} zelfs.dll)
    if(mode STREQUAL "pkg-config")
      set(ENV{WINEPATH} "${prefix}/bin")
    elseif(NOT EXISTS "${build}/zelfs.dll")
      stop("the consumer's build put no zelfs.dll beside it")
    endif()
  endif()
  set(WORK ${build}/run)
  file(MAKE_DIRECTORY ${WORK})
  run(0 ${program} PRINTS "consumer: ok")
  expect_file(données/café.txt "жук")
  message("check-consumer: the consumer built through ${mode} ran")
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${prefix})
  set(config noconfig)
  set(config_args "")
  if(CONFIG)
    string(TOLOWER "${CONFIG}" config)
    set(config_args --config ${CONFIG})
  endif()
  run_or_fail("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
              ${config_args})
  installed_files(files ${LIBDIR} ${config})
  expect_tree(${prefix} ${files})
  expect_same(${SOURCE_DIR}/include/zelfs.h ${prefix}/include/zelfs.h)
  if(NOT TARGET_WINDOWS)
    file(REAL_PATH ${prefix}/${library} real)
    foreach(link IN ITEMS libzelfs.so.${major} libzelfs.so)
      file(REAL_PATH ${prefix}/${LIBDIR}/${link} target)
      if(NOT IS_SYMLINK ${prefix}/${LIBDIR}/${link} OR NOT target STREQUAL real)
        fail("${LIBDIR}/${link} is not a link to ${library}")
      endif()
    endforeach()
    run_or_fail("readelf -d" ${READELF} -d ${real})
    if(NOT output MATCHES "\\(SONAME\\)[^\n]*\\[libzelfs\\.so\\.${major}\\]")
      fail("no SONAME libzelfs.so.${major} in:\n${output}")
    endif()
  endif()

elseif(STEP STREQUAL "find_package")
  build_and_run(find-package package "-DCMAKE_PREFIX_PATH=${prefix}")

elseif(STEP STREQUAL "pkg_config")
  # Only the installed tree's zelfs.pc, never one installed on the machine.
  set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/${LIBDIR}/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  build_and_run(pkg-config pkg-config "-DCMAKE_PREFIX_PATH=${prefix}")

elseif(STEP STREQUAL "add_subdirectory")
  build_and_run(add-subdirectory subdirectory "-DZELFS_SOURCE_DIR=${SOURCE_DIR}"
                "-DZELFS_SANITIZE=${SANITIZE}")
  # The host's build folder is the host's: zelfs writes no compile_commands.json into it.
  if(EXISTS ${WORK}/add-subdirectory/compile_commands.json)
    stop("zelfs added by add_subdirectory wrote compile_commands.json")
  endif()

elseif(STEP STREQUAL "package")
  # What a host gets is a Release build of the source tree, without tests,
  # examples or sanitizers. A plain install of it holds no debug file; the
  # debug component adds the library's, beside it.
  set(release ${WORK}/release)
  configure_and_build("a Release build" ${SOURCE_DIR} ${release} -DCMAKE_BUILD_TYPE=Release
    -DZELFS_BUILD_TESTS=OFF -DZELFS_BUILD_EXAMPLES=OFF
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNING_AS_ERROR})
  installed_files(expected lib release)
  set(plain ${WORK}/release-prefix)
  file(REMOVE_RECURSE ${plain})
  run_or_fail("cmake --install" ${CMAKE_COMMAND} --install ${release} --prefix ${plain})
  expect_tree(${plain} ${expected})
  run_or_fail("cmake --install --component debug" ${CMAKE_COMMAND} --install ${release}
              --prefix ${plain} --component debug)
  expect_tree(${plain} ${expected} ${library}.debug)

  # cpack run from elsewhere writes into the build folder, never where it runs.
  set(elsewhere ${WORK}/cpack-cwd)
  file(REMOVE_RECURSE ${elsewhere})
  file(MAKE_DIRECTORY ${elsewhere})
  run_or_fail("cpack" ${CMAKE_COMMAND} -E chdir ${elsewhere} ${CPACK}
              --config ${release}/CPackConfig.cmake)
  expect_tree(${elsewhere})

  # Each archive holds exactly its files under one top folder, the same in
  # both, so unpacked into one folder the debug file lies beside the
  # library, where its debug link sends a debugger.
  set(top zelfs-${VERSION}-Linux)
  set(extension tar.gz)
  set(list_sections ${READELF} -S -W)
  if(TARGET_WINDOWS)
    set(top zelfs-${VERSION}-win32)
    set(extension zip)
    set(list_sections ${OBJDUMP} -h)
  endif()
  function(expect_archive archive)
    set(dir ${WORK}/unpacked/${archive})
    file(REMOVE_RECURSE ${dir})
    file(ARCHIVE_EXTRACT INPUT ${release}/packages/${archive} DESTINATION ${dir})
    list(TRANSFORM ARGN PREPEND "${top}/")
    expect_tree(${dir} ${ARGN})
  endfunction()
  expect_archive(${top}.${extension} ${expected})
  expect_archive(${top}-debug.${extension} ${library}.debug)
  set(root ${WORK}/unpacked/${top}.${extension}/${top})
  run_or_fail("listing the sections" ${list_sections} ${root}/${library})
  if(output MATCHES "\\.debug_[a-z]+| \\.symtab " OR NOT output MATCHES "\\.gnu_debuglink"
     OR (TARGET_WINDOWS AND NOT output MATCHES "\\.rsrc"))
    fail("${library} in the archive: not stripped, or no debug link (or resources):\n${output}")
  endif()
  run_or_fail("listing the debug file's sections" ${list_sections}
              ${WORK}/unpacked/${top}-debug.${extension}/${top}/${library}.debug)
  if(NOT output MATCHES "\\.debug_info" OR NOT output MATCHES "\\.debug_line")
    fail("${library}.debug holds no debug information:\n${output}")
  endif()
  run_or_fail("reading the debug link" ${OBJCOPY} --dump-section .gnu_debuglink=${WORK}/debuglink
              ${root}/${library} ${WORK}/debuglink-copy)
  file(STRINGS ${WORK}/debuglink link LIMIT_COUNT 1)
  get_filename_component(name ${library} NAME)
  if(NOT link STREQUAL "${name}.debug")
    fail("${library}'s debug link names '${link}', not ${name}.debug")
  endif()

  # A host's build given the unpacked archive's package folder, as a cross
  # build must be (its toolchain searches only its own root); for Windows,
  # with the archive's own toolchain file, as the reference shows.
  set(SANITIZE "")
  if(TARGET_WINDOWS)
    set(TOOLCHAIN_FILE ${root}/share/zelfs/i686-w64-mingw32.cmake)
  endif()
  build_and_run(from-archive package "-Dzelfs_DIR=${root}/lib/cmake/zelfs")

elseif(STEP STREQUAL "deb")
  macro(skip why)  # what the test registers as a skip
    message("check-consumer: skipped: ${why}")
    return()
  endmacro()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(DPKG NAMES dpkg)
  find_program(DPKG_QUERY NAMES dpkg-query)
  if(NOT uid STREQUAL "0")
    skip("installing the .deb packages needs root (uid ${uid})")
  elseif(NOT DPKG OR NOT DPKG_QUERY)
    skip("no dpkg on this machine")
  endif()
  set(packages libzelfs-dev libzelfs${major})
  # Every build tree's test installs the same packages into /usr: one at a
  # time on the machine, whichever tree or ctest runs it.
  file(LOCK /tmp/zelfs-deb-test.lock GUARD PROCESS TIMEOUT 900)
  # installed(<out>): those of the packages dpkg holds in any state but not installed.
  function(installed out)
    execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${db:Status-Status} \${Package}\n" ${packages}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    set(states "installed|unpacked|half-[a-z]+|config-files|triggers-[a-z]+")
    string(REGEX MATCHALL "(^|\n)(${states}) [^\n]+" found "${status}")
    list(TRANSFORM found REPLACE "^\n?[^ ]+ " "")
    set(${out} "${found}" PARENT_SCOPE)
  endfunction()
  installed(before)
  if(before)
    skip("${before} already installed (or not purged) on this machine; left as it is")
  endif()

  set(release ${WORK}/deb-release)
  configure_and_build("a Release build for /usr" ${SOURCE_DIR} ${release} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=/usr -DZELFS_BUILD_TESTS=OFF -DZELFS_BUILD_EXAMPLES=OFF)
  run_or_fail("cpack -G DEB" ${CPACK} -G DEB --config ${release}/CPackConfig.cmake)
  set(debs "")
  foreach(package IN LISTS packages)
    file(GLOB deb ${release}/packages/${package}_${VERSION}_*.deb)
    if(NOT deb)
      stop("cpack made no ${package} package")
    endif()
    run_or_fail("dpkg-deb -c ${deb}" dpkg-deb -c ${deb})
    if(output MATCHES "\\.debug")
      stop("${deb} holds a debug file:\n${output}")
    endif()
    list(APPEND debs ${deb})
  endforeach()

  # From here on the packages are removed again whatever happens: a run of
  # this script of its own (STEP deb-use) installs and uses them.
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTEP=deb-use "-DDEBS=${debs}"
    -DBUILD_DIR=${BUILD_DIR} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DVERSION=${VERSION}
    -DGENERATOR=${GENERATOR} -DMAKE_PROGRAM=${MAKE_PROGRAM} -DC_COMPILER=${C_COMPILER}
    -DCXX_COMPILER=${CXX_COMPILER} -DCONFIG=${CONFIG} -DLIBDIR=${LIBDIR}
    -P ${CMAKE_CURRENT_LIST_FILE} RESULT_VARIABLE used)
  # Purged, not only removed: dpkg's list keeps no trace of them either.
  execute_process(COMMAND ${DPKG} --purge ${packages} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  installed(after)
  if(after OR NOT result EQUAL 0 OR EXISTS /usr/include/zelfs.h)
    stop("dpkg --purge left ${after} (${result}), or /usr/include/zelfs.h:\n${out}\n${err}")
  elseif(NOT used EQUAL 0)
    stop("installing or using the packages failed (above)")
  endif()
  message("check-consumer: libzelfs${major} and libzelfs-dev installed, used and removed")

elseif(STEP STREQUAL "deb-use")
  require(DEBS)
  run_or_fail("dpkg -i" dpkg -i ${DEBS})
  # Nothing tells the consumers where zelfs is: the system's own search finds it.
  unset(ENV{PKG_CONFIG_LIBDIR})
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  build_and_run(deb-package package)
  file(STRINGS ${WORK}/deb-package/CMakeCache.txt dir REGEX "^zelfs_DIR:")
  if(NOT dir MATCHES "=/usr/lib/")
    fail("find_package found zelfs elsewhere: ${dir}")
  endif()
  build_and_run(deb-pkg-config pkg-config)
  find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
  run_or_fail("pkg-config" ${PKG_CONFIG} --cflags --libs zelfs)
  string(STRIP "${output}" flags)
  # Under /usr the folders are the system's, and pkg-config leaves them out.
  if(NOT flags STREQUAL "-lzelfs")
    fail("pkg-config --cflags --libs zelfs gives '${flags}', not -lzelfs")
  endif()

else()
  stop("unknown STEP '${STEP}'")
endif()
