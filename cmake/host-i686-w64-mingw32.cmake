# A plain toolchain file for a host that cross-builds for 32-bit Windows
# with mingw-w64 (shipped in the zip as share/zelfs/i686-w64-mingw32.cmake):
#
#   cmake -S host -B build/host \
#         -DCMAKE_TOOLCHAIN_FILE=<unpacked>/share/zelfs/i686-w64-mingw32.cmake \
#         -Dzelfs_DIR=<unpacked>/lib/cmake/zelfs
#
# The compilers are the toolchain's plain names (on Debian, whichever thread
# model update-alternatives chose); another prefix or compiler is given with
# -DCMAKE_C_COMPILER=... . Programs are found on the build machine;
# libraries, headers and packages only under the toolchain's root (hence
# zelfs_DIR). zelfs.dll links its own runtime statically, so a host needs
# nothing of mingw's beside it unless it links mingw's shared runtime itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(zelfs_mingw_prefix i686-w64-mingw32)
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${zelfs_mingw_prefix}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${zelfs_mingw_prefix}-g++)
endif()
if(NOT CMAKE_RC_COMPILER)
  set(CMAKE_RC_COMPILER ${zelfs_mingw_prefix}-windres)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${zelfs_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
