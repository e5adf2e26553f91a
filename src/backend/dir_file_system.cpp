#include <iterator>

#include "backend/dir_file_system.h"

#include "backend/dir_file_enum.h"
#include "backend/open_mode.h"
#include "backend/std_file_stream.h"
#include "error/error.h"
#include "path/path.h"
#include "platform/platform.h"

namespace zelfs {
namespace {

// The modes by their low three bits. Those that read an existing file (0,
// 3) never create anything; 6 and 7 have no entry.
constexpr OpenMode kOpenModes[] = {
    {"rb", true, false, false},  // 0: read an existing file
    {"wb", false, true, true},   // 1: create or truncate, write
    {"ab", false, true, true},   // 2: create if missing, append
    {"rb+", true, true, false},  // 3: read and write an existing file
    {"wb+", true, true, true},   // 4: create or truncate, read and write
    {"ab+", true, true, true},   // 5: create if missing, read and append
};

// Sets the code for a path that is not an existing directory: the query's
// own cause, or "not a directory" for something else that exists.
bool IsDirectoryOrFail(ZStringView path, platform::Matching matching) {
  const std::uint32_t attributes = PathAttributes(path, matching);
  if (attributes == platform::kInvalidAttributes) {
    SetErrorFromLastFailure();
    return false;
  }
  if ((attributes & platform::kDirectoryAttribute) == 0) {
    SetError(ZELFS_ERR_NOT_A_DIRECTORY);
    return false;
  }
  return true;
}

// A refused store operation: nothing happens, and the code says so.
bool Refuse() { return Fail(ZELFS_ERR_NOT_SUPPORTED, false); }

}  // namespace

const OpenMode* SelectOpenMode(std::int32_t mode) noexcept {
  const std::uint32_t entry = static_cast<std::uint32_t>(mode) & 7u;
  return entry < std::size(kOpenModes) ? &kOpenModes[entry] : nullptr;
}

std::string_view DropOneColon(std::string_view path) {
  if (!path.empty() && path.back() == ':') path.remove_suffix(1);
  return path;
}

std::unique_ptr<FileSystem> OpenDirFileSystem(const char* path, std::uint32_t flags) {
  const platform::Matching matching = (flags & ZELFS_MATCH_CASE_INSENSITIVE)
                                          ? platform::Matching::kIgnoreCase
                                          : platform::Matching::kSystem;
  if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  // One trailing ':' is dropped, so "C:/data:" (a container) names C:/data.
  std::string normalized(DropOneColon(path));
  NormalizeSlashes(normalized);
  if (!IsDirectoryOrFail(normalized, matching)) return nullptr;
  // The root is kept as its UTF-16 form reads back, ill-formed bytes
  // replaced, so that joined paths name what Windows would name; ignoring
  // case, as it is written on disk, so that paths beneath it are found as
  // they are written.
  std::string root;
  platform::ResolvePath(WideToUtf8(Utf8ToWide(normalized)).c_str(), matching, root);
  if (root.empty() || root.back() != '/') root.push_back('/');
  return std::make_unique<DirFileSystem>(std::move(root), matching);
}

std::unique_ptr<FileStream> OpenBackEndFile(FileSystem* fs, const char* path, std::int32_t mode) {
  if (!fs || !path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  NarrowPath copy;
  CopyNormalized(path, copy);
  return fs->CreateFile(copy.view(), mode);
}

std::unique_ptr<FileEnum> OpenBackEndEnum(FileSystem* fs, const char* path) {
  if (!fs || !path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  NarrowPath copy;
  CopyNormalized(path, copy);
  return fs->CreateEnum(copy.view());
}

std::unique_ptr<FileStream> DirFileSystem::CreateFile(std::string_view path, std::int32_t mode) {
  const OpenMode* openMode = SelectOpenMode(mode);
  if (!openMode) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);

  // The root ends in '/', so the relative path follows it directly.
  NarrowPath full;
  full.Append(root_);
  const std::size_t relStart = full.size();
  full.Append(path);

  auto stream = std::make_unique<StdFileStream>();
  if (stream->Open(full.c_str(), openMode->text, matching_)) return stream;
  // A mode whose entry reads an existing file (0 "rb", 3 "rb+", and 8, 11,
  // -5... through the mask) never creates anything.
  if (!openMode->createsParents) {
    SetErrorFromLastFailure();
    return nullptr;
  }

  // Create the missing parents one '/' at a time. A level that exists
  // already is passed; the first that neither exists nor could be made ends
  // the walk, since no level beneath it can be made either. Nothing made
  // here is removed again.
  std::int32_t levelFailure = ZELFS_OK;
  for (std::size_t i = relStart; i < full.size(); ++i) {
    if (full.data()[i] != '/') continue;
    const char saved = full.data()[i + 1];
    full.data()[i + 1] = 0;
    const bool made = platform::CreateDirectory(full.c_str(), matching_);
    const std::int32_t cause = made ? ZELFS_OK : platform::LastFailure();
    full.data()[i + 1] = saved;
    if (!made && cause != ZELFS_ERR_ALREADY_EXISTS) {
      levelFailure = cause;
      break;
    }
  }
  if (stream->Open(full.c_str(), openMode->text, matching_)) return stream;
  // The level that could not be made says more than "not found".
  std::int32_t cause = platform::LastFailure();
  if (cause == ZELFS_ERR_NOT_FOUND && levelFailure != ZELFS_OK) cause = levelFailure;
  return Fail(cause, nullptr);
}

std::unique_ptr<FileEnum> DirFileSystem::CreateEnum(std::string_view path) {
  std::string full = root_;
  full.append(path);
  if (!IsDirectoryOrFail(full, matching_)) return nullptr;
  auto listing = std::make_unique<DirFileEnum>();
  listing->Assign(std::move(full), std::string(path), matching_);
  return listing;
}

// The existence questions take the path as a system path: unlike opening
// and listing, they are not joined to the root.
bool DirFileSystem::IsFileExist(ZStringView path, bool* exists) {
  *exists = IsFilePath(path, matching_);
  return true;
}

bool DirFileSystem::IsDirectoryExist(ZStringView path, bool* exists) {
  *exists = IsDirectoryPath(path, matching_);
  return true;
}

// A plain directory changes nothing and has no transactions.
bool DirFileSystem::DeleteDirectory(std::string_view) { return Refuse(); }
bool DirFileSystem::DeleteFile(std::string_view) { return Refuse(); }
bool DirFileSystem::RenameFile(std::string_view, std::string_view) { return Refuse(); }
bool DirFileSystem::CopyFile(std::string_view, std::string_view, std::int32_t) { return Refuse(); }
bool DirFileSystem::MoveFile(std::string_view, std::string_view, std::int32_t) { return Refuse(); }
bool DirFileSystem::BeginTrans() { return Refuse(); }
bool DirFileSystem::CommitTrans() { return Refuse(); }

}  // namespace zelfs
