// The store interface all file work goes through, and the factory functions
// that make back-ends and open through them. DirFileSystem
// (dir_file_system.h) is the library's one back-end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend/file_enum.h"
#include "backend/file_stream.h"
#include "common/zstring_view.h"
#include "zelfs.h"

namespace zelfs {

/// Paths given to these operations are already normalised.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// A new stream, or null.
  virtual std::unique_ptr<FileStream> CreateFile(std::string_view path, std::int32_t mode) = 0;
  /// A new listing, or null.
  virtual std::unique_ptr<FileEnum> CreateEnum(std::string_view path) = 0;
  /// True when answered; the answer goes through *exists.
  virtual bool IsFileExist(ZStringView path, bool* exists) = 0;
  virtual bool DeleteDirectory(std::string_view path) = 0;
  virtual bool IsDirectoryExist(ZStringView path, bool* exists) = 0;
  virtual bool DeleteFile(std::string_view path) = 0;
  virtual bool RenameFile(std::string_view source, std::string_view target) = 0;
  virtual bool CopyFile(std::string_view source, std::string_view target, std::int32_t flags) = 0;
  virtual bool MoveFile(std::string_view source, std::string_view target, std::int32_t flags) = 0;
  virtual bool BeginTrans() = 0;
  virtual bool CommitTrans() = 0;
  /// The facts of a path relative to the root; false (with the code) when
  /// it cannot be asked.
  virtual bool GetInfo(std::string_view path, zelfsInfo& info) = 0;
};

/// The path with one trailing ':' dropped, as the directory back-end reads a
/// system path: "C:/data:" names C:/data.
std::string_view DropOneColon(std::string_view path);

/// Every flag bit a handle or mount may be made with.
constexpr std::uint32_t kKnownFlags =
    ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT | ZELFS_ALLOW_CHANGES;

/// The one way to make a directory back-end: null for a null or empty path or
/// one that is not an existing directory. One trailing ':' is dropped. flags
/// are the header's ZELFS_... handle flags, already checked by the caller.
std::unique_ptr<FileSystem> OpenDirFileSystem(const char* path, std::uint32_t flags = 0);

/// Opens an existing file by its system path (normalised, '/' before its
/// name) in a mode that creates nothing, and gives the directory it lies in
/// as a back-end through container: the quick way to open a plain path,
/// with no question asked before the open. Null, with no code set, when the
/// mode may create or the path does not open as a file; the caller then
/// goes the long way, which says why.
std::unique_ptr<FileStream> OpenExistingFile(ZStringView path, std::size_t slash, std::int32_t mode,
                                             std::unique_ptr<FileSystem>& container);

/// Opens a file on any back-end; null for a null fs, or a null or empty path.
std::unique_ptr<FileStream> OpenBackEndFile(FileSystem* fs, const char* path, std::int32_t mode);

/// Lists a directory of any back-end; null for a null fs or path. The empty
/// path is the back-end's root.
std::unique_ptr<FileEnum> OpenBackEndEnum(FileSystem* fs, const char* path);

}  // namespace zelfs
