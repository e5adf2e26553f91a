# Cross-builds the 32-bit Windows DLL with mingw-w64; programs run under Wine.
# The plain toolchain file the zip ships, with the posix thread model's
# compilers, whose C++ runtime has std::thread and std::mutex.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/host-i686-w64-mingw32.cmake)

# Every program and DLL links mingw's runtime (libgcc, libstdc++,
# winpthreads) statically, so it needs no DLL of mingw's beside it: zelfs.dll
# imports only Windows' own DLLs, and a program only those and zelfs.dll.
foreach(kind IN ITEMS EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# Test programs run under Wine through cmake/wine-run, which owns the prefix,
# the Wine server and Wine's environment.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
