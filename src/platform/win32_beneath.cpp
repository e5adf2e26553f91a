// Paths kept beneath a root on Windows, opened one level at a time beneath
// the root's handle (NtCreateFile with a root directory), so that what is
// checked is what is used: each level is opened beneath the level above it,
// checked by its own handle, and only then used as the next level's parent.
// A file is made beneath its checked directory, never by its full path, and
// truncated on its checked handle, never by a truncating open; a name
// removed or renamed is opened as itself beneath its checked directory and
// changed through that handle, into the target's checked directory. A
// directory swapped for a link or junction between two calls is then either
// seen as what it leads to, and refused when that is outside, or not reached
// at all. (Wine renames by name in its server, whatever the handles say.)
//
// Windows: every level is opened as itself first (FILE_OPEN_REPARSE_POINT);
// a link or junction is then opened through, and what it leads to is judged
// by its final path, which Windows takes from the object opened.
//
// Wine: FILE_OPEN_REPARSE_POINT opens what a Unix link leads to, and a
// handle's final path is the name it was opened by, resolved by Wine's
// server just after its open, so another process that swaps a link in
// between makes the name and the object differ. A directory is therefore
// judged by its ".." entry, which Wine reads from the directory itself: it
// must be the level the directory was opened beneath. Where it is not (a
// link inside the root to a directory elsewhere in it), the object must be
// found again at its final path, one level whose ".." is right at a time.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winternl.h>

#undef CreateDirectory
#undef GetFileAttributes
#undef RemoveDirectory

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/win32_beneath.h"
#include "zelfs_errors.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                               PIO_STATUS_BLOCK, PVOID, ULONG,
                                               FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING,
                                               BOOLEAN);

namespace zelfs::platform {
namespace {

constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
constexpr NTSTATUS kNotSameDevice = static_cast<NTSTATUS>(0xC00000D4L);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);
constexpr NTSTATUS kLockConflict = static_cast<NTSTATUS>(0xC0000054L);

bool UnderWine() {
  static const bool wine =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// Records the code of a failed NT call, through the Win32 error Windows
// gives for it.
// A directory opened as a file is ZELFS_ERR_IS_A_DIRECTORY, as for a full path.
void FailWithStatus(NTSTATUS status) {
  if (status == kFileIsADirectory) {
    SetThreadError(ZELFS_ERR_IS_A_DIRECTORY);
    return;
  }
  SetThreadError(CodeOfWin32(::RtlNtStatusToDosError(status)));
}

// A handle of ours, closed at the end of its scope; the anchor's is only
// borrowed.
class Level {
 public:
  Level() = default;
  Level(HANDLE handle, std::uint64_t id, bool owned) : handle_(handle), id_(id), owned_(owned) {}
  Level(Level&& other) noexcept { *this = std::move(other); }
  Level& operator=(Level&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
      id_ = other.id_;
      owned_ = std::exchange(other.owned_, false);
    }
    return *this;
  }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  ~Level() { Close(); }

  HANDLE handle() const { return handle_; }
  std::uint64_t id() const { return id_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  /// Hands the handle over to the caller.
  HANDLE Release() {
    owned_ = false;
    return std::exchange(handle_, INVALID_HANDLE_VALUE);
  }

 private:
  void Close() {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    owned_ = false;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t id_ = 0;
  bool owned_ = false;
};

// One name beneath a directory handle; matched without regard to case, as
// Windows matches names given by path.
NTSTATUS OpenBelow(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG disposition,
                   ULONG options, HANDLE& out) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io;
  out = INVALID_HANDLE_VALUE;
  HANDLE handle = nullptr;
  // Files made here get the attributes CreateFileW gives; others may read
  // and write them meanwhile, as for a file the C runtime opened. Levels on
  // the way, and what is opened to be removed or renamed, share everything.
  const ULONG share = (options & FILE_DIRECTORY_FILE) || (access & DELETE)
                          ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                          : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const NTSTATUS status =
      ::NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                     nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                     options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status >= 0) out = handle;
  return status;
}

// The file index of an open object: its identity on its volume.
bool IdOf(HANDLE handle, std::uint64_t& id) {
  FILE_INTERNAL_INFORMATION internal;
  IO_STATUS_BLOCK io;
  const NTSTATUS status =
      ::NtQueryInformationFile(handle, &io, &internal, sizeof internal, FileInternalInformation);
  if (status < 0) return false;
  id = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
  return true;
}

// The file index of a directory's "..", as the directory itself holds it.
// A handle opened without the right to list (listable false) is opened again
// beneath itself, with it.
bool ParentIdOf(HANDLE directory, bool listable, std::uint64_t& id) {
  HANDLE listing = directory;
  if (!listable && OpenBelow(directory, std::wstring_view(), FILE_LIST_DIRECTORY, FILE_OPEN,
                             FILE_DIRECTORY_FILE, listing) < 0)
    return false;
  alignas(LARGE_INTEGER) char record[sizeof(FILE_ID_BOTH_DIR_INFORMATION) + 8 * sizeof(wchar_t)];
  UNICODE_STRING mask;
  mask.Buffer = const_cast<wchar_t*>(L"..");
  mask.Length = mask.MaximumLength = 2 * sizeof(wchar_t);
  IO_STATUS_BLOCK io;
  const NTSTATUS status =
      ::NtQueryDirectoryFile(listing, nullptr, nullptr, nullptr, &io, record, sizeof record,
                             FileIdBothDirectoryInformation, TRUE, &mask, TRUE);
  if (listing != directory) ::CloseHandle(listing);
  if (status < 0) return false;
  id = static_cast<std::uint64_t>(
      reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(record)->FileId.QuadPart);
  return true;
}

bool IsDirectory(HANDLE handle, bool& directory) {
  FILE_BASIC_INFORMATION basic;
  IO_STATUS_BLOCK io;
  if (::NtQueryInformationFile(handle, &io, &basic, sizeof basic, FileBasicInformation) < 0)
    return false;
  directory = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// The names of a path beneath the anchor, as Windows reads a path: its own
// reading (GetFullPathNameW, of the path put beneath a drive's root) turns
// '/' into '\\', drops "." and repeated separators, lets ".." take away the
// name before it and drops the last name's trailing dots and spaces; a path
// it reads as a device (NUL, CON, ...) is not beneath the root.
struct Names {
  std::wstring text;                                       // the read path
  std::vector<std::pair<std::size_t, std::size_t>> names;  // offset, length
  std::wstring_view Name(std::size_t at) const {
    return std::wstring_view(text).substr(names[at].first, names[at].second);
  }
  std::wstring_view Last() const { return Name(names.size() - 1); }
};

bool Split(const char* rel, Names& out) {
  while (*rel == '/') ++rel;
  const std::size_t bytes = std::strlen(rel);
  if (bytes > kLongestPath) {
    SetThreadError(ZELFS_ERR_TOO_LONG);
    return false;
  }
  std::wstring wide = L"C:\\";
  const Utf16Text converted(std::string_view(rel, bytes));
  wide.append(reinterpret_cast<const wchar_t*>(converted.c_str()), converted.size());
  for (wchar_t& unit : wide)
    if (unit == L'/') unit = L'\\';
  DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    SetThreadError(CodeOfWin32(::GetLastError()));
    return false;
  }
  out.text.assign(length, L'\0');
  length = ::GetFullPathNameW(wide.c_str(), length, out.text.data(), nullptr);
  if (length == 0 || length >= out.text.size()) {
    SetThreadError(length == 0 ? CodeOfWin32(::GetLastError()) : ZELFS_ERR_IO);
    return false;
  }
  out.text.resize(length);
  if (out.text.compare(0, 3, L"C:\\") != 0) {
    SetThreadError(ZELFS_ERR_OUTSIDE_ROOT);
    return false;
  }
  for (std::size_t at = 3; at < out.text.size();) {
    std::size_t end = out.text.find(L'\\', at);
    if (end == std::wstring::npos) end = out.text.size();
    if (end - at > kLongestName) {
      SetThreadError(ZELFS_ERR_TOO_LONG);
      return false;
    }
    if (end > at) out.names.emplace_back(at, end - at);
    at = end + 1;
  }
  return true;
}

// Under Wine: whether a directory whose ".." is not the level it was opened
// beneath is still inside the root, found again at its final path one level
// at a time, each level's ".." the level before.
bool FoundAgain(const Anchor& anchor, const std::wstring& final, std::uint64_t id) {
  // The root itself (Inside has compared the names).
  if (final.size() < anchor.finalRoot.size()) return id == anchor.id;
  std::uint64_t parentId = anchor.id;
  HANDLE parent = anchor.handle;
  Level level;
  for (std::size_t at = anchor.finalRoot.size(); at < final.size();) {
    std::size_t end = final.find(L'\\', at);
    if (end == std::wstring::npos) end = final.size();
    HANDLE handle;
    std::uint64_t childId = 0, dotsId = 0;
    if (OpenBelow(parent, std::wstring_view(final).substr(at, end - at), FILE_LIST_DIRECTORY,
                  FILE_OPEN, FILE_DIRECTORY_FILE, handle) < 0)
      return false;
    level = Level(handle, 0, true);
    if (!IdOf(handle, childId) || !ParentIdOf(handle, true, dotsId) || dotsId != parentId)
      return false;
    parentId = childId;
    parent = handle;
    at = end + 1;
  }
  return parentId == id;
}

// Whether what a handle opened beneath parent lies beneath the root: by its
// final path, and under Wine, for a directory, by its "..". listable: the
// handle may list the directory.
bool Checked(const Anchor& anchor, const Level& parent, HANDLE handle, std::uint64_t id,
             bool directory, bool listable) {
  const std::wstring final = FinalPath(handle);
  if (final.empty() || !Inside(anchor, final)) return false;
  if (!UnderWine() || !directory) return true;
  std::uint64_t dotsId = 0;
  if (ParentIdOf(handle, listable, dotsId) && dotsId == parent.id()) return true;
  return FoundAgain(anchor, final, id);
}

// Opens an existing name beneath a checked level, and checks it. A link or
// junction is opened as itself first, then through; one that leads nowhere
// is refused, since where it leads cannot be told before its target is made
// (Wine, which opens a Unix link through, says "no such file" for it).
// Refusals are ZELFS_ERR_OUTSIDE_ROOT. What is handed out is what it leads to, or, for
// itself (a removal or a rename: the link, not its target), the link.
bool OpenChecked(const Anchor& anchor, const Level& parent, std::wstring_view name,
                 ACCESS_MASK access, ULONG options, Level& out, NTSTATUS& status,
                 bool itself = false) {
  HANDLE handle;
  status = OpenBelow(parent.handle(), name, access, FILE_OPEN, options | FILE_OPEN_REPARSE_POINT,
                     handle);
  if (status == kNoSuchFile) {
    SetThreadError(ZELFS_ERR_OUTSIDE_ROOT);
    return false;
  }
  if (status < 0) {
    FailWithStatus(status);
    return false;
  }
  Level opened(handle, 0, true), reached;
  bool listable = (access & FILE_LIST_DIRECTORY) != 0;
  FILE_ATTRIBUTE_TAG_INFORMATION tag;
  IO_STATUS_BLOCK io;
  if (::NtQueryInformationFile(handle, &io, &tag, sizeof tag, FileAttributeTagInformation) >= 0 &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!itself) opened = Level();
    const ULONG kind = FILE_DIRECTORY_FILE | FILE_NON_DIRECTORY_FILE;
    const NTSTATUS through = OpenBelow(parent.handle(), name, itself ? 0 : access, FILE_OPEN,
                                       itself ? options & ~kind : options, handle);
    if (through < 0) {
      // What it leads to is not there; any other failure (a read-only
      // target opened for writing, a directory opened as a file) is its own.
      if (through == kNameNotFound || through == kPathNotFound || through == kNoSuchFile)
        SetThreadError(ZELFS_ERR_OUTSIDE_ROOT);
      else
        FailWithStatus(through);
      return false;
    }
    reached = Level(handle, 0, true);
    if (!itself) opened = std::move(reached);
    listable = listable && !itself;
  }
  std::uint64_t id = 0;
  bool directory = false;
  if (!IdOf(handle, id) || !IsDirectory(handle, directory)) {
    SetThreadError(ZELFS_ERR_IO);
    return false;
  }
  if (!Checked(anchor, parent, handle, id, directory, listable && directory)) {
    SetThreadError(ZELFS_ERR_OUTSIDE_ROOT);
    return false;
  }
  out = Level(opened.Release(), id, true);
  return true;
}

// The directory that holds the last name (the root itself for a name at the
// top), each level on the way opened and checked.
bool OpenParent(const Anchor& anchor, const Names& names, Level& parent) {
  parent = Level(anchor.handle, anchor.id, false);
  for (std::size_t at = 0; at + 1 < names.names.size(); ++at) {
    Level next;
    NTSTATUS status;
    // Under Wine a level is listed for its "..": it is opened so.
    if (!OpenChecked(anchor, parent, names.Name(at),
                     UnderWine() ? FILE_TRAVERSE | FILE_LIST_DIRECTORY : FILE_TRAVERSE,
                     FILE_DIRECTORY_FILE, next, status))
      return false;
    parent = std::move(next);
  }
  return true;
}

// Reads a path and opens the directory that holds its last name; false
// (the code recorded) when it cannot, and for the root itself (rootError),
// which has no such directory.
bool OpenParentOf(const Anchor& anchor, const char* rel, std::int32_t rootError, Names& names,
                  Level& parent) {
  if (!Split(rel, names)) return false;
  if (names.names.empty()) {
    SetThreadError(rootError);
    return false;
  }
  return OpenParent(anchor, names, parent);
}

}  // namespace

std::uint32_t PathAttributesBeneath(const Anchor& anchor, const char* rel) {
  Names names;
  if (!Split(rel, names)) return kInvalidAttributes;
  const bool asDirectory = names.text.back() == L'\\';
  HANDLE handle = anchor.handle;
  Level level;
  if (!names.names.empty()) {
    Level parent;
    NTSTATUS status;
    if (!OpenParent(anchor, names, parent) ||
        !OpenChecked(anchor, parent, names.Last(), 0, asDirectory ? FILE_DIRECTORY_FILE : 0, level,
                     status))
      return kInvalidAttributes;
    handle = level.handle();
  }
  FILE_BASIC_INFORMATION basic;
  IO_STATUS_BLOCK io;
  const NTSTATUS status =
      ::NtQueryInformationFile(handle, &io, &basic, sizeof basic, FileBasicInformation);
  if (status < 0) {
    FailWithStatus(status);
    return kInvalidAttributes;
  }
  return static_cast<std::uint32_t>(basic.FileAttributes);
}

bool MakeDirectoryBeneath(const Anchor& anchor, const char* rel) {
  Names names;
  Level parent;
  if (!OpenParentOf(anchor, rel, ZELFS_ERR_ALREADY_EXISTS, names, parent)) return false;
  const std::wstring_view name = names.Last();
  HANDLE made;
  const NTSTATUS status =
      OpenBelow(parent.handle(), name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE, made);
  if (status >= 0) {
    ::CloseHandle(made);
    return true;
  }
  if (status != kNameCollision) {
    FailWithStatus(status);
    return false;
  }
  // Something is there: a link that leads out or nowhere is refused as
  // such; anything else exists.
  Level existing;
  NTSTATUS opened;
  if (!OpenChecked(anchor, parent, name, 0, 0, existing, opened) &&
      ThreadError() == ZELFS_ERR_OUTSIDE_ROOT)
    return false;
  SetThreadError(ZELFS_ERR_ALREADY_EXISTS);
  return false;
}

FileHandle OpenFileHandleBeneath(const Anchor& anchor, const char* rel, unsigned flags) {
  Names names;
  Level parent;
  if (!OpenParentOf(anchor, rel, ZELFS_ERR_IS_A_DIRECTORY, names, parent)) return kNoFile;
  const std::wstring_view name = names.Last();
  ACCESS_MASK access = 0;
  if (flags & kOpenRead) access |= GENERIC_READ;
  if (flags & kOpenWrite) access |= GENERIC_WRITE;
  // What is there is opened and checked; only where nothing is there is a
  // file made, beneath the checked directory and never through a link
  // (FILE_CREATE fails on any name that exists, a link to nothing
  // included). A name made or removed meanwhile by another process is
  // tried again a few times. A name found missing on the way to making it
  // is no failure of the open: the code it recorded is put back.
  const std::int32_t before = ThreadError();
  for (int attempt = 0; attempt < 8; ++attempt) {
    Level file;
    NTSTATUS status;
    if (OpenChecked(anchor, parent, name, access, FILE_NON_DIRECTORY_FILE, file, status)) {
      if (flags & kOpenTruncate) {
        FILE_END_OF_FILE_INFORMATION end;
        end.EndOfFile.QuadPart = 0;
        IO_STATUS_BLOCK io;
        const NTSTATUS cut =
            ::NtSetInformationFile(file.handle(), &io, &end, sizeof end, FileEndOfFileInformation);
        if (cut < 0) {
          FailWithStatus(cut);
          return kNoFile;
        }
      }
      SetThreadError(before);
      return reinterpret_cast<FileHandle>(file.Release());
    }
    if (status != kNameNotFound || !(flags & kOpenCreate)) return kNoFile;
    HANDLE made;
    status = OpenBelow(parent.handle(), name, access, FILE_CREATE, FILE_NON_DIRECTORY_FILE, made);
    if (status >= 0) {
      SetThreadError(before);
      return reinterpret_cast<FileHandle>(made);
    }
    if (status != kNameCollision) {
      FailWithStatus(status);
      return kNoFile;
    }
  }
  SetThreadError(ZELFS_ERR_ALREADY_EXISTS);
  return kNoFile;
}

FileHandle OpenBeneathForFacts(const Anchor& anchor, const char* rel) {
  Names names;
  if (!Split(rel, names)) return kNoFile;
  HANDLE handle;
  if (names.names.empty()) {
    // The root itself, through a handle of its own that the caller closes.
    if (!::DuplicateHandle(::GetCurrentProcess(), anchor.handle, ::GetCurrentProcess(), &handle, 0,
                           FALSE, DUPLICATE_SAME_ACCESS)) {
      SetThreadError(CodeOfWin32(::GetLastError()));
      return kNoFile;
    }
    return reinterpret_cast<FileHandle>(handle);
  }
  Level parent, level;
  NTSTATUS status;
  const bool asDirectory = names.text.back() == L'\\';
  if (!OpenParent(anchor, names, parent) ||
      !OpenChecked(anchor, parent, names.Last(), 0, asDirectory ? FILE_DIRECTORY_FILE : 0, level,
                   status))
    return kNoFile;
  return reinterpret_cast<FileHandle>(level.Release());
}

bool RemoveBeneath(const Anchor& anchor, const char* rel, bool directory) {
  Names names;
  Level parent, target;
  NTSTATUS status;
  if (!OpenParentOf(anchor, rel, directory ? EACCES : ZELFS_ERR_IS_A_DIRECTORY, names, parent))
    return false;
  if (!OpenChecked(anchor, parent, names.Last(), DELETE,
                   directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, target, status,
                   true)) {
    if (directory && status == kNotADirectory) SetThreadError(ZELFS_ERR_NOT_FOUND);
    return false;
  }
  // Removed as the handle closes, at the end of this scope.
  FILE_DISPOSITION_INFORMATION disposition;
  disposition.DoDeleteFile = TRUE;
  IO_STATUS_BLOCK io;
  status = ::NtSetInformationFile(target.handle(), &io, &disposition, sizeof disposition,
                                  FileDispositionInformation);
  if (status < 0) {
    FailWithStatus(status);
    return false;
  }
  return true;
}

bool RenameBeneath(const Anchor& anchor, const char* source, const char* target, bool replace) {
  Names from, to;
  Level fromParent, toParent, moved;
  NTSTATUS status;
  if (!OpenParentOf(anchor, source, ZELFS_ERR_PERMISSION_DENIED, from, fromParent) ||
      !OpenParentOf(anchor, target, ZELFS_ERR_PERMISSION_DENIED, to, toParent))
    return false;
  const std::wstring_view newName = to.Last();
  // A target that is not there is no failure of the rename.
  const std::int32_t before = ThreadError();
  {
    // What the target names now: refused where it leads out or nowhere; a
    // read-only file is not replaced.
    Level existing;
    if (OpenChecked(anchor, toParent, newName, 0, 0, existing, status)) {
      FILE_BASIC_INFORMATION basic;
      IO_STATUS_BLOCK io;
      if (replace &&
          ::NtQueryInformationFile(existing.handle(), &io, &basic, sizeof basic,
                                   FileBasicInformation) >= 0 &&
          (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        SetThreadError(ZELFS_ERR_PERMISSION_DENIED);
        return false;
      }
    } else if (ThreadError() == ZELFS_ERR_OUTSIDE_ROOT) {
      return false;
    }
  }
  SetThreadError(before);
  // A replacement is written through to the disk, as MOVEFILE_WRITE_THROUGH
  // has it.
  if (!OpenChecked(anchor, fromParent, from.Last(), DELETE, replace ? FILE_WRITE_THROUGH : 0, moved,
                   status, true))
    return false;
  const std::size_t bytes = newName.size() * sizeof(wchar_t);
  std::vector<char> record(sizeof(FILE_RENAME_INFORMATION) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(record.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = toParent.handle();
  rename->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(rename->FileName, newName.data(), bytes);
  // Scanners and indexers hold a file for a moment: a replacement refused
  // for sharing is tried again for about a second.
  for (int attempt = 0;; ++attempt) {
    IO_STATUS_BLOCK io;
    status = ::NtSetInformationFile(moved.handle(), &io, rename, static_cast<ULONG>(record.size()),
                                    FileRenameInformation);
    if (status >= 0) return true;
    const bool held =
        status == kSharingViolation || status == kLockConflict || status == kAccessDenied;
    if (!replace || !held || attempt == 20) break;
    ::Sleep(50);
  }
  if (status == kNotSameDevice) {
    SetThreadError(ZELFS_ERR_NOT_SUPPORTED);
  } else {
    FailWithStatus(status);
  }
  return false;
}

}  // namespace zelfs::platform
