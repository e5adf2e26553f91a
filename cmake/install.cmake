# Install rules and packages: `cmake --install` puts the headers, the
# library, a CMake package and a pkg-config file under a prefix; cpack packs
# that tree (below). What each holds, file by file, is what
# tests/consumer/check-consumer.cmake lists. Components: `runtime` (the
# shared library, what a host ships), `development` (the rest), and, from
# Release builds, `debug` (the library's debug information, installed only
# when asked for: cmake --install <build> --component debug).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A project that adds zelfs with add_subdirectory installs it only if it asks.
option(ZELFS_INSTALL "Install zelfs and make its packages" ${PROJECT_IS_TOP_LEVEL})
if(NOT ZELFS_INSTALL)
  return()
endif()

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME development)

set(ZELFS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelfs
    CACHE STRING "Where zelfsConfig.cmake goes, relative to the prefix")

# The target itself names include/ for installed use; another folder is added here.
set(zelfs_includes "")
if(NOT CMAKE_INSTALL_INCLUDEDIR STREQUAL "include")
  set(zelfs_includes INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(TARGETS zelfs EXPORT zelfsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  ${zelfs_includes})
install(FILES ${PROJECT_SOURCE_DIR}/include/zelfs.h ${PROJECT_SOURCE_DIR}/include/zelfs_errors.h
  ${PROJECT_BINARY_DIR}/include/zelfs_version.h ${PROJECT_SOURCE_DIR}/include/zelfs.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # The MSVC import library; the export list for hosts whose tools make their own.
  install(FILES ${ZELFS_MSVC_IMPORT_LIBRARY} ${ZELFS_EXPORT_LISTS_DIR}/zelfs.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # A plain toolchain file for hosts that cross-build with mingw-w64 (the
  # tree's own names the thread model and the Wine runner its tests need).
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/host-i686-w64-mingw32.cmake
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zelfs RENAME i686-w64-mingw32.cmake)
  set(zelfs_library_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(zelfs_library_dir ${CMAKE_INSTALL_LIBDIR})
endif()
if(ZELFS_SPLIT_DEBUG_CONFIGS)
  # Beside the library, where a debugger looks for the file its .gnu_debuglink
  # names; not by a plain install, which leaves the library folder to libraries.
  install(FILES $<TARGET_FILE:zelfs>.debug DESTINATION ${zelfs_library_dir}
    CONFIGURATIONS ${ZELFS_SPLIT_DEBUG_CONFIGS} COMPONENT debug EXCLUDE_FROM_ALL)
endif()

# CMake package: find_package(zelfs CONFIG) gives the target zelfs::zelfs.
install(EXPORT zelfsTargets NAMESPACE zelfs:: DESTINATION ${ZELFS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelfsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zelfsConfig.cmake INSTALL_DESTINATION ${ZELFS_INSTALL_CMAKEDIR})
# Same major version; the version file also refuses a package built for
# another pointer size (a 64-bit host cannot load the 32-bit DLL).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zelfsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zelfsConfig.cmake ${PROJECT_BINARY_DIR}/zelfsConfigVersion.cmake
  DESTINATION ${ZELFS_INSTALL_CMAKEDIR})

# pkg-config: under /usr the file names its folders plainly (pkg-config then
# leaves the system's folders out of the flags); anywhere else it finds its
# prefix from where it lies (${pcfiledir}), so an installed tree or an
# unpacked archive works wherever it is put. Chosen when the install runs.
set(zelfs_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
function(zelfs_write_pc file prefix libdir includedir)
  set(ZELFS_PC_PREFIX "${prefix}")
  set(ZELFS_PC_LIBDIR "${libdir}")
  set(ZELFS_PC_INCLUDEDIR "${includedir}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zelfs.pc.in ${file} @ONLY)
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  zelfs_write_pc(${PROJECT_BINARY_DIR}/zelfs.pc "${CMAKE_INSTALL_PREFIX}"
                 "${CMAKE_INSTALL_FULL_LIBDIR}" "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  install(FILES ${PROJECT_BINARY_DIR}/zelfs.pc DESTINATION ${zelfs_pc_dir})
else()
  file(RELATIVE_PATH zelfs_pc_up /root/${zelfs_pc_dir} /root)
  string(REGEX REPLACE "/$" "" zelfs_pc_up "${zelfs_pc_up}")
  zelfs_write_pc(${PROJECT_BINARY_DIR}/zelfs.pc "\${pcfiledir}/${zelfs_pc_up}"
                 "\${prefix}/${CMAKE_INSTALL_LIBDIR}" "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  zelfs_write_pc(${PROJECT_BINARY_DIR}/zelfs-usr.pc /usr
                 "\${prefix}/${CMAKE_INSTALL_LIBDIR}" "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  install(CODE "
    set(zelfs_pc \"${PROJECT_BINARY_DIR}/zelfs.pc\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(zelfs_pc \"${PROJECT_BINARY_DIR}/zelfs-usr.pc\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${zelfs_pc_dir}\" TYPE FILE
         RENAME zelfs.pc FILES \"\${zelfs_pc}\")")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/docs/reference.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CPack, into <build>/packages wherever it is run from: the installed tree as
# zelfs-0.1.0-Linux.tar.gz or zelfs-0.1.0-win32.zip, a Release build's debug
# component as zelfs-0.1.0-<system>-debug.<same>; on Linux `cpack -G DEB`
# makes libzelfs0 (runtime) and libzelfs-dev (development, depending on
# exactly that libzelfs0); configure with -DCMAKE_INSTALL_PREFIX=/usr for
# Debian's multiarch folders.
set(CPACK_PACKAGE_NAME zelfs)
set(CPACK_PACKAGE_VENDOR "the zelfs developers")
set(CPACK_PACKAGE_CONTACT "the zelfs developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The library is stripped (or not) by its build; see cmake/split_debug.cmake.
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
endif()
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_RUNTIME_GROUP zelfs)
set(CPACK_COMPONENT_DEVELOPMENT_GROUP zelfs)
set(CPACK_COMPONENT_DEBUG_GROUP debug)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_ARCHIVE_ZELFS_FILE_NAME zelfs-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME zelfs-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}-debug)

set(zelfs_deb_runtime libzelfs${PROJECT_VERSION_MAJOR})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${zelfs_deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}: the shared library")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzelfs-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${zelfs_deb_runtime} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "${PROJECT_DESCRIPTION}: headers, CMake package and pkg-config file")

# Read by cpack when it knows the generator and the configuration: the debug
# archive only from builds that make debug files; the Debian packages without
# it, installed as under /usr (DESTDIR) so zelfs.pc names /usr's folders.
# (cpack runs it with no policies set: no IN_LIST.)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_components.cmake)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack_components.cmake CONTENT [[
# Made by cmake/install.cmake: the components cpack packs.
set(zelfs_config "${CPACK_BUILD_CONFIG}")
if(NOT zelfs_config)
  set(zelfs_config "@CMAKE_BUILD_TYPE@")
endif()
string(TOUPPER "${zelfs_config}" zelfs_config)
string(TOUPPER "@ZELFS_SPLIT_DEBUG_CONFIGS@" zelfs_split_debug_configs)
set(CPACK_COMPONENTS_ALL runtime development)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  list(FIND zelfs_split_debug_configs "${zelfs_config}" zelfs_split)
  if(zelfs_split GREATER -1)
    list(APPEND CPACK_COMPONENTS_ALL debug)
  endif()
endif()
]] @ONLY)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/compile_commands\\\\.json$")
include(CPack)
