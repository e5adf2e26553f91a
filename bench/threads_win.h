// Sixteen loader threads at once in zelfs_bench_win (threads_win.cpp): one
// operation is every thread opening, reading whole and closing the 4 KiB
// file once, the threads started before and kept between operations.
#pragma once

#include <string>

namespace bench {

/// Starts the threads, each with a directory handle of its own on root (UTF-8,
/// '/' separators); small is the 4 KiB file's UTF-16 path. False when a
/// handle cannot be opened.
bool StartLoaders(const std::string& root, const std::wstring& small);
/// Ends the threads and closes their handles.
void StopLoaders();

/// CreateFileW + ReadFile + CloseHandle on every thread.
bool LoadersCreateFile();
/// The library through each thread's own handle.
bool LoadersHandle();
/// The library through "app:", one mounted name for all the threads.
bool LoadersStub();

}  // namespace bench
