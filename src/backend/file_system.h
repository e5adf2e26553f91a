// The store interface all file work goes through: what a back-end answers,
// and the two functions that open through any back-end. DirFileSystem
// (dir_file_system.h) is the plain-directory back-end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend/file_enum.h"
#include "backend/file_stream.h"
#include "common/zstring_view.h"
#include "path/path.h"
#include "zelfs.h"

namespace zelfs {

/// The far end of a move between two back-ends: the system path it goes to,
/// and what is there now (asked only for a move that replaces).
struct MoveTarget {
  NarrowPath path;
  std::uint32_t attributes = platform::kInvalidAttributes;
};

/// Paths given to these operations are already normalised and relative to
/// the back-end's root, except the existence questions', which are system
/// paths. Every operation that fails sets the thread's code.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// The system directory the relative paths are joined to, ending in '/'.
  virtual const std::string& root() const = 0;
  /// Whether the store operations, resizing and safe saves may change the
  /// disk; without it they answer ZELFS_ERR_NOT_SUPPORTED.
  virtual bool allowsChanges() const = 0;
  /// False (with the code) for a relative path that leads out of a confined
  /// root, in its text or through a link; true otherwise, and always when not
  /// confined. Nothing is opened beyond what the check needs.
  virtual bool KeepsInside(std::string_view rel) const = 0;

  /// A new stream, or null.
  virtual std::unique_ptr<FileStream> OpenStream(std::string_view path, std::int32_t mode) = 0;
  /// A new listing, or null.
  virtual std::unique_ptr<FileEnum> OpenListing(std::string_view path) = 0;
  /// True when answered; the answer goes through *exists.
  virtual bool IsFileExist(ZStringView path, bool* exists) = 0;
  virtual bool IsDirectoryExist(ZStringView path, bool* exists) = 0;
  /// Removes an empty directory (never the root).
  virtual bool DeleteDirectory(std::string_view path) = 0;
  /// Removes a file; a directory there is ZELFS_ERR_IS_A_DIRECTORY.
  virtual bool RemoveFile(std::string_view path) = 0;
  /// Move with no flags.
  virtual bool RenameFile(std::string_view source, std::string_view target) = 0;
  /// Copies a file (never a directory) to target, which it replaces only
  /// with ZELFS_REPLACE_EXISTING.
  virtual bool Copy(std::string_view source, std::string_view target, std::int32_t flags) = 0;
  /// Renames a file or directory to target; only a file replaces, and only
  /// a file is replaced, with ZELFS_REPLACE_EXISTING.
  virtual bool Move(std::string_view source, std::string_view target, std::int32_t flags) = 0;
  /// Move from a path of this back-end to a path of other (two mounts, or
  /// the same one twice): both must allow changes; each path stays beneath
  /// its own root. Where the two cannot be renamed across,
  /// ZELFS_ERR_NOT_SUPPORTED.
  virtual bool MoveAcross(std::string_view source, const FileSystem& other, std::string_view target,
                          std::int32_t flags) = 0;
  /// Where MoveAcross from another back-end puts target: its system path,
  /// checked as a path to change, and what is there when replace is set;
  /// false (with the code) when it cannot be the target. A back-end whose
  /// paths are not system paths answers ZELFS_ERR_NOT_SUPPORTED.
  virtual bool PlaceMoveTarget(std::string_view target, bool replace, MoveTarget& place) const = 0;
  /// Opens a safe save: files opened for writing until the commit go to
  /// temporaries, which the commit renames into place.
  virtual bool BeginTrans() = 0;
  virtual bool CommitTrans() = 0;
  /// The facts of a path relative to the root; false (with the code) when
  /// it cannot be asked.
  virtual bool GetInfo(std::string_view path, zelfsInfo& info) = 0;
};

/// Opens a file on any back-end; null for a null fs, or a null or empty path.
std::unique_ptr<FileStream> OpenBackEndFile(FileSystem* fs, const char* path, std::int32_t mode);

/// Lists a directory of any back-end; null for a null fs or path. The empty
/// path is the back-end's root.
std::unique_ptr<FileEnum> OpenBackEndEnum(FileSystem* fs, const char* path);

}  // namespace zelfs
