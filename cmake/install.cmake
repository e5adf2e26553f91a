# Install rules and packages, included by the top-level CMakeLists.txt.
#
#   cmake --install <build> --prefix <dir>   the headers, the library, a CMake
#                                            package and a pkg-config file
#   cpack --config <build>/CPackConfig.cmake a .tar.gz of that tree on Linux,
#                                            a .zip on Windows, written to
#                                            <build>/packages
#
# Installed tree (Linux; on Windows zelfs.dll goes to bin/, and lib/ holds
# its import libraries zelfs.dll.a (GNU) and zelfs.lib (MSVC) and its export
# list zelfs.def):
#   include/zelfs.h, zelfs_version.h
#   include/zelfs.hpp (the optional C++ header)
#   lib/libzelfs.so.0.1.0, libzelfs.so.0 (the SONAME), libzelfs.so
#   lib/cmake/zelfs/zelfsConfig.cmake, zelfsConfigVersion.cmake, zelfsTargets*.cmake
#   lib/pkgconfig/zelfs.pc
#   share/doc/zelfs/README.md, LICENSE, reference.md
# and, from Release builds, the library's debug information beside it
# (lib/libzelfs.so.0.1.0.debug, bin/zelfs.dll.debug) in the component
# `debug`, packed as an archive of its own; everything else is the component
# `zelfs`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A project that adds zelfs with add_subdirectory installs it only if it asks.
option(ZELFS_INSTALL "Install zelfs and make its packages" ${PROJECT_IS_TOP_LEVEL})
if(NOT ZELFS_INSTALL)
  return()
endif()

# The rules below that name no component belong to `zelfs`.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zelfs)

set(ZELFS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelfs
    CACHE STRING "Where zelfsConfig.cmake goes, relative to the prefix")

# The target itself names include/ for installed use; another include
# directory is added to it here.
set(zelfs_includes "")
if(NOT CMAKE_INSTALL_INCLUDEDIR STREQUAL "include")
  set(zelfs_includes INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(TARGETS zelfs EXPORT zelfsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ${zelfs_includes})
install(FILES ${PROJECT_SOURCE_DIR}/include/zelfs.h ${PROJECT_BINARY_DIR}/include/zelfs_version.h
  ${PROJECT_SOURCE_DIR}/include/zelfs.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # The MSVC import library, and the export list for hosts whose tools make
  # their own.
  install(FILES ${ZELFS_MSVC_IMPORT_LIBRARY} ${ZELFS_EXPORT_LISTS_DIR}/zelfs.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(zelfs_library_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(zelfs_library_dir ${CMAKE_INSTALL_LIBDIR})
endif()
if(ZELFS_SPLIT_DEBUG_CONFIGS)
  # Beside the library, where a debugger looks for the file its
  # .gnu_debuglink names.
  install(FILES $<TARGET_FILE:zelfs>.debug DESTINATION ${zelfs_library_dir}
    CONFIGURATIONS ${ZELFS_SPLIT_DEBUG_CONFIGS} COMPONENT debug)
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

# pkg-config: the file finds its prefix from where it lies (${pcfiledir}), so
# an installed tree or an unpacked package works wherever it is put.
set(zelfs_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZELFS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZELFS_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ZELFS_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH zelfs_pc_up /root/${zelfs_pc_dir} /root)
  string(REGEX REPLACE "/$" "" zelfs_pc_up "${zelfs_pc_up}")
  set(ZELFS_PC_PREFIX "\${pcfiledir}/${zelfs_pc_up}")
  set(ZELFS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ZELFS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelfs.pc.in ${PROJECT_BINARY_DIR}/zelfs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelfs.pc DESTINATION ${zelfs_pc_dir})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/docs/reference.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CPack: the installed tree as one archive, zelfs-0.1.0-Linux.tar.gz or
# zelfs-0.1.0-win32.zip, and the debug component, from a Release build, as
# zelfs-0.1.0-Linux-debug.tar.gz or zelfs-0.1.0-win32-debug.zip; both in
# <build>/packages, wherever cpack is run from (cpack -B puts them elsewhere).
set(CPACK_PACKAGE_NAME zelfs)
set(CPACK_PACKAGE_VENDOR "the zelfs developers")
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
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_ZELFS_FILE_NAME zelfs-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME zelfs-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}-debug)
# The debug archive only from the builds that make debug files; cpack reads
# cpack_components.cmake when it runs, knowing the configuration it packs
# (cpack runs it with no policies set: no IN_LIST).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_components.cmake)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack_components.cmake CONTENT [[
# Made by cmake/install.cmake: the components cpack packs.
set(zelfs_config "${CPACK_BUILD_CONFIG}")
if(NOT zelfs_config)
  set(zelfs_config "@CMAKE_BUILD_TYPE@")
endif()
string(TOUPPER "${zelfs_config}" zelfs_config)
string(TOUPPER "@ZELFS_SPLIT_DEBUG_CONFIGS@" zelfs_split_debug_configs)
set(CPACK_COMPONENTS_ALL zelfs)
list(FIND zelfs_split_debug_configs "${zelfs_config}" zelfs_split)
if(zelfs_split GREATER -1)
  list(APPEND CPACK_COMPONENTS_ALL debug)
endif()
]] @ONLY)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/compile_commands\\\\.json$")
include(CPack)
