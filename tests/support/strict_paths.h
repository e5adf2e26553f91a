// Windows only: makes Wine as strict about path length as Windows is without
// the long-path opt-in. Wine takes a plain path of any length; Windows
// refuses one of 260 UTF-16 units or more (CreateDirectoryW: 248), counted
// on its full form, unless it comes as \\?\. While a StrictPaths lives, every
// call zelfs.dll makes to a path-taking system function goes through a check
// first (its import table is rewritten, as the benchmark counts
// allocations), and a plain path past the limit fails as Windows fails it.
// The functions the DLL does not import today are covered too, for the day it
// does.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <errno.h>
#include <stdint.h>
#include <wchar.h>

#include <cstring>
#include <string>
#include <vector>

#include "import_redirect.h"

namespace zelfs_test {

namespace strict_paths {

// How many calls were refused, and the real functions.
inline long refusals = 0;
inline void* real[32] = {};

// True when Windows would refuse the path: not in the \\?\ form, and its full
// form (or its text, if longer) reaches limit units.
inline bool TooLong(const wchar_t* path, std::size_t limit) {
  if (!path) return false;
  if (std::wcsncmp(path, L"\\\\?\\", 4) == 0) return false;
  std::size_t length = std::wcslen(path);
  const DWORD full = GetFullPathNameW(path, 0, nullptr, nullptr);  // counts the terminator
  if (full > 0 && full - 1 > length) length = full - 1;
  if (length < limit) return false;
  ++refusals;
  return true;
}

constexpr std::size_t kMaxPath = 260;
constexpr std::size_t kMaxDirectory = 248;

// Index of each function's real target in real[].
enum Slot {
  kGetFileAttributesW,
  kGetFileAttributesExW,
  kCreateDirectoryW,
  kCreateFileW,
  kFindFirstFileW,
  kFindFirstFileExW,
  kDeleteFileW,
  kRemoveDirectoryW,
  kMoveFileExW,
  kWfopen,
  kWfindfirst64,
  kWfindfirst64i32,
  kWfindfirst32,
  kSlots
};

template <typename Fn>
Fn Real(Slot slot) {
  return reinterpret_cast<Fn>(real[slot]);
}

inline DWORD WINAPI GetFileAttributesW_(LPCWSTR path) {
  if (TooLong(path, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return Real<decltype(&GetFileAttributesW)>(kGetFileAttributesW)(path);
}
inline BOOL WINAPI GetFileAttributesExW_(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (TooLong(path, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return Real<decltype(&GetFileAttributesExW)>(kGetFileAttributesExW)(path, level, info);
}
inline BOOL WINAPI CreateDirectoryW_(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  if (TooLong(path, kMaxDirectory)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return Real<decltype(&CreateDirectoryW)>(kCreateDirectoryW)(path, security);
}
inline HANDLE WINAPI CreateFileW_(LPCWSTR path, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE model) {
  if (TooLong(path, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return Real<decltype(&CreateFileW)>(kCreateFileW)(path, access, share, security, disposition,
                                                    flags, model);
}
inline HANDLE WINAPI FindFirstFileW_(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (TooLong(pattern, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return Real<decltype(&FindFirstFileW)>(kFindFirstFileW)(pattern, data);
}
inline HANDLE WINAPI FindFirstFileExW_(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                       FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
  if (TooLong(pattern, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return Real<decltype(&FindFirstFileExW)>(kFindFirstFileExW)(pattern, level, data, search, filter,
                                                              flags);
}
inline BOOL WINAPI DeleteFileW_(LPCWSTR path) {
  if (TooLong(path, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return Real<decltype(&DeleteFileW)>(kDeleteFileW)(path);
}
inline BOOL WINAPI RemoveDirectoryW_(LPCWSTR path) {
  if (TooLong(path, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return Real<decltype(&RemoveDirectoryW)>(kRemoveDirectoryW)(path);
}
inline BOOL WINAPI MoveFileExW_(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (TooLong(from, kMaxPath) || TooLong(to, kMaxPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return Real<decltype(&MoveFileExW)>(kMoveFileExW)(from, to, flags);
}
// The C runtime's calls fail as it fails when CreateFileW or FindFirstFileW
// say "path not found".
inline FILE* __cdecl Wfopen_(const wchar_t* path, const wchar_t* mode) {
  if (TooLong(path, kMaxPath)) {
    errno = ENOENT;
    return nullptr;
  }
  return Real<FILE*(__cdecl*)(const wchar_t*, const wchar_t*)>(kWfopen)(path, mode);
}
template <Slot slot>
intptr_t __cdecl Wfindfirst_(const wchar_t* pattern, void* data) {
  if (TooLong(pattern, kMaxPath)) {
    errno = ENOENT;
    return -1;
  }
  return Real<intptr_t(__cdecl*)(const wchar_t*, void*)>(slot)(pattern, data);
}

struct Target {
  Slot slot;
  const char* dll;
  const char* function;
  void* replacement;
};

inline const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {kGetFileAttributesW, "kernel32.dll", "GetFileAttributesW",
       reinterpret_cast<void*>(&GetFileAttributesW_)},
      {kGetFileAttributesExW, "kernel32.dll", "GetFileAttributesExW",
       reinterpret_cast<void*>(&GetFileAttributesExW_)},
      {kCreateDirectoryW, "kernel32.dll", "CreateDirectoryW",
       reinterpret_cast<void*>(&CreateDirectoryW_)},
      {kCreateFileW, "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&CreateFileW_)},
      {kFindFirstFileW, "kernel32.dll", "FindFirstFileW",
       reinterpret_cast<void*>(&FindFirstFileW_)},
      {kFindFirstFileExW, "kernel32.dll", "FindFirstFileExW",
       reinterpret_cast<void*>(&FindFirstFileExW_)},
      {kDeleteFileW, "kernel32.dll", "DeleteFileW", reinterpret_cast<void*>(&DeleteFileW_)},
      {kRemoveDirectoryW, "kernel32.dll", "RemoveDirectoryW",
       reinterpret_cast<void*>(&RemoveDirectoryW_)},
      {kMoveFileExW, "kernel32.dll", "MoveFileExW", reinterpret_cast<void*>(&MoveFileExW_)},
      {kWfopen, "msvcrt.dll", "_wfopen", reinterpret_cast<void*>(&Wfopen_)},
      {kWfindfirst64, "msvcrt.dll", "_wfindfirst64",
       reinterpret_cast<void*>(&Wfindfirst_<kWfindfirst64>)},
      {kWfindfirst64i32, "msvcrt.dll", "_wfindfirst64i32",
       reinterpret_cast<void*>(&Wfindfirst_<kWfindfirst64i32>)},
      {kWfindfirst32, "msvcrt.dll", "_wfindfirst32",
       reinterpret_cast<void*>(&Wfindfirst_<kWfindfirst32>)},
  };
  return targets;
}

}  // namespace strict_paths

/// Rewrites zelfs.dll's imports for its life; the destructor puts them back.
class StrictPaths {
 public:
  StrictPaths() : module_(GetModuleHandleA("zelfs.dll")) {
    strict_paths::refusals = 0;
    for (const strict_paths::Target& target : strict_paths::Targets()) {
      void* original = RedirectImport(module_, target.dll, target.function, target.replacement);
      if (!original) continue;
      strict_paths::real[target.slot] = original;
      wrapped_.push_back(target.function);
    }
  }
  ~StrictPaths() {
    for (const strict_paths::Target& target : strict_paths::Targets()) {
      if (!strict_paths::real[target.slot]) continue;
      RedirectImport(module_, target.dll, target.function, strict_paths::real[target.slot]);
      strict_paths::real[target.slot] = nullptr;
    }
  }
  StrictPaths(const StrictPaths&) = delete;
  StrictPaths& operator=(const StrictPaths&) = delete;

  /// The functions whose imports were rewritten.
  const std::vector<std::string>& wrapped() const { return wrapped_; }
  /// Calls refused since this began.
  long refusals() const { return strict_paths::refusals; }

 private:
  HMODULE module_;
  std::vector<std::string> wrapped_;
};

}  // namespace zelfs_test

#endif  // _WIN32
