// What win32.cpp and win32_beneath.cpp share: the anchor of a confined
// handle, Windows' limits and the NT answers both read, and the calls each
// side makes of the other. Windows-only; included after <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zelfs::platform {

/// A confined handle's root: the path as given, the final path of the
/// directory it named when the anchor was made, and an open handle of that
/// directory, beneath which every path is opened one level at a time.
struct Anchor {
  std::string root;        // the root's path as given, ending in '/'
  std::wstring finalRoot;  // its final path, ending in '\\'
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint64_t id = 0;  // the directory's file index, for the checks under Wine
};

/// The longest path Windows takes in any form, and the longest name.
constexpr std::size_t kLongestPath = 32767;
constexpr std::size_t kLongestName = 255;

/// What an NT call says of a name that is not there, or of a level on the
/// way to it that is not.
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003AL);

// ---- win32.cpp ----

/// The library's code for a Win32 error: the Windows side's one table.
std::int32_t CodeOfWin32(DWORD error);
/// The final path of an open handle (the object's name in the system's own
/// namespace), or empty when it has none.
std::wstring FinalPath(HANDLE handle);
/// True when a final path is the anchor's root or lies beneath it.
bool Inside(const Anchor& anchor, const std::wstring& final);

// ---- win32_beneath.cpp ----

/// A handle for the facts of what a path beneath the anchor names (links
/// followed, each level checked), closed by the caller; kNoFile (the code recorded)
/// on failure.
FileHandle OpenBeneathForFacts(const Anchor& anchor, const char* rel);
/// RemoveFile (directory false) or RemoveEmptyDirectory of a path beneath the
/// anchor: the name is opened beneath its checked directory, as itself (a
/// link, not its target), checked, and removed through that handle.
bool RemoveBeneath(const Anchor& anchor, const char* rel, bool directory);
/// RenamePath of two paths beneath the anchor: the source opened as itself
/// beneath its checked directory, and renamed to a name in the target's
/// checked directory.
bool RenameBeneath(const Anchor& anchor, const char* source, const char* target, bool replace);

}  // namespace zelfs::platform
