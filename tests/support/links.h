// Entries a test must make that Windows programs cannot make under Wine:
// symbolic links, and names Windows would rewrite ("apache." loses its dot).
// Natively they are made with the system's calls; under Wine from the Linux
// side, by a shell Wine starts as a Unix program, on the Unix path of the
// same entry (Wine shows Linux links in its drives as they are).
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#endif

namespace zelfs_test {

#ifdef _WIN32
/// The Unix path Wine gives a Windows path; empty when not under Wine.
inline std::string UnixPath(const std::string& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return std::string();
  char* unix = toUnix(FsPath(path).wstring().c_str());
  if (!unix) return std::string();
  std::string result(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return result;
}

/// The same with the last name kept exactly as written: Wine reads the path
/// as Windows does, which would drop a trailing dot or space.
inline std::string UnixPathAsIs(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string parent = UnixPath(path.substr(0, slash));
  return parent.empty() ? parent : parent + path.substr(slash);
}

/// Runs a shell command line on the Linux side and gives its exit status
/// (-1 when it could not be run). Wine starts a Unix program without a
/// process handle to wait on, so the line ends by writing its status into a
/// file, which is waited for.
inline int RunOnLinux(const std::string& line) {
  static std::atomic<unsigned> counter{0};
  const std::string status = Utf8(std::filesystem::temp_directory_path()) + "/zelfs-shell-" +
                             std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
  const std::string unixStatus = UnixPath(status);
  if (unixStatus.empty()) return -1;
  std::wstring command = FsPath("/bin/sh -c \"" + line + "; echo $? > '" + unixStatus +
                                ".new'; mv '" + unixStatus + ".new' '" + unixStatus + "'\"")
                             .wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
    return -1;
  if (process.hProcess) ::CloseHandle(process.hProcess);
  if (process.hThread) ::CloseHandle(process.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code error;
  while (!std::filesystem::exists(FsPath(status), error)) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int code = -1;
  std::ifstream(FsPath(status)) >> code;
  std::filesystem::remove(FsPath(status), error);
  return code;
}

/// The path quoted for the shell line above (no double quotes inside).
inline std::string Quoted(const std::string& unixPath) { return "'" + unixPath + "'"; }
#endif

/// Makes a symbolic link at path whose target is the text target; true when
/// it was made.
inline bool MakeLink(const std::string& target, const std::string& path) {
#ifdef _WIN32
  const std::string unixPath = UnixPathAsIs(path);
  return !unixPath.empty() && RunOnLinux("ln -s " + Quoted(target) + " " + Quoted(unixPath)) == 0;
#else
  return symlink(target.c_str(), path.c_str()) == 0;
#endif
}

/// Removes what MakeLink and MakeDirAsIs made, with all a directory holds,
/// never what a link leads to: the test's temporary tree is removed by calls
/// that would follow links, and that cannot name "apache." under Windows.
inline void RemoveAsIs(const std::vector<std::string>& paths) {
#ifdef _WIN32
  std::string line = "rm -rf";
  for (const std::string& path : paths) {
    const std::string unixPath = UnixPathAsIs(path);
    if (!unixPath.empty()) line += " " + Quoted(unixPath);
  }
  RunOnLinux(line);
#else
  std::error_code error;
  for (const std::string& path : paths) std::filesystem::remove_all(FsPath(path), error);
#endif
}

/// Makes a directory with exactly this name, however Windows would read it;
/// true when it was made.
inline bool MakeDirAsIs(const std::string& path) {
#ifdef _WIN32
  const std::string unixPath = UnixPathAsIs(path);
  return !unixPath.empty() && RunOnLinux("mkdir " + Quoted(unixPath)) == 0;
#else
  return mkdir(path.c_str(), 0777) == 0;
#endif
}

}  // namespace zelfs_test
