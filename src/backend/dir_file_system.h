// The plain-directory back-end: the library's only FileSystem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/anchor.h"
#include "backend/buffered_file_stream.h"
#include "backend/file_system.h"
#include "backend/open_mode.h"
#include "backend/save_stream.h"
#include "path/path.h"
#include "platform/platform.h"

namespace zelfs {

/// A back-end rooted at an existing system directory. The root always ends in
/// '/'; it is UTF-8 as the conversion to UTF-16 and back gives it, so text
/// that was not well-formed holds U+FFFD where the system reads one. A
/// confined back-end holds an anchor on its root and reaches every path
/// beneath it; written (its UTF-16 form read back) and given (as the caller
/// wrote it) are the root as it was opened, one of which the existence
/// questions' system paths must start with.
class DirFileSystem final : public FileSystem {
 public:
  DirFileSystem(std::string root, platform::Matching matching, AnchorPtr anchor = nullptr,
                std::string written = std::string(), std::string given = std::string())
      : root_(std::move(root)),
        written_(std::move(written)),
        given_(std::move(given)),
        matching_(matching),
        anchor_(std::move(anchor)) {}

  ~DirFileSystem() override;
  DirFileSystem(const DirFileSystem&) = delete;
  DirFileSystem& operator=(const DirFileSystem&) = delete;

  /// Lets the store operations, resizing and safe saves change the disk.
  void AllowChanges() { allowsChanges_ = true; }
  bool allowsChanges() const { return allowsChanges_; }

  const std::string& root() const { return root_; }
  platform::Matching matching() const { return matching_; }
  bool confined() const { return anchor_ != nullptr; }

  /// The root joined with a relative path, as this back-end reaches it: the
  /// case as on disk when matching ignores case. Confined, false (with the
  /// code) for a path whose text climbs out of the root.
  bool Reach(std::string_view rel, NarrowPath& full) const;
  /// The attribute word of what full (from Reach) names.
  std::uint32_t Attributes(const NarrowPath& full) const;
  /// Confined, false (with the code) for a relative path that leads out of
  /// the root, in its text or through a link; true otherwise, and always
  /// when not confined. Nothing is opened beyond what the check needs.
  bool KeepsInside(std::string_view rel) const;

  std::unique_ptr<FileStream> CreateFile(std::string_view path, std::int32_t mode) override;
  std::unique_ptr<FileEnum> CreateEnum(std::string_view path) override;
  bool IsFileExist(ZStringView path, bool* exists) override;
  bool DeleteDirectory(std::string_view path) override;
  bool IsDirectoryExist(ZStringView path, bool* exists) override;
  bool DeleteFile(std::string_view path) override;
  bool RenameFile(std::string_view source, std::string_view target) override;
  bool CopyFile(std::string_view source, std::string_view target, std::int32_t flags) override;
  bool MoveFile(std::string_view source, std::string_view target, std::int32_t flags) override;
  bool BeginTrans() override;
  bool CommitTrans() override;
  bool GetInfo(std::string_view path, zelfsInfo& info) override;
  /// MoveFile from a path of this back-end to a path of another (two
  /// mounts): both must allow changes; each path stays beneath its own root.
  /// Between two places the system cannot rename across,
  /// ZELFS_ERR_NOT_SUPPORTED.
  bool MoveAcross(std::string_view source, const DirFileSystem& other, std::string_view target,
                  std::int32_t flags) const;

 private:
  // The full path of a path to change, as Reach gives it with its case
  // found on disk also when not confined; false (with the code) when it may
  // not be reached.
  bool Place(std::string_view rel, NarrowPath& full) const;
  // What the seam takes for a full path: relative to the anchor, or itself.
  const char* SeamPath(const NarrowPath& full) const {
    return anchor_ ? full.c_str() + root_.size() : full.c_str();
  }
  const platform::Anchor* anchor() const { return anchor_.get(); }
  // Opens full (made by Reach) in a mode, making missing parents for the
  // modes that do.
  std::unique_ptr<BufferedFileStream> OpenAt(NarrowPath& full, const OpenMode& mode) const;
  // A writing open inside a safe save: the target's temporary.
  std::unique_ptr<FileStream> OpenSaved(NarrowPath& full, const OpenMode& mode);
  // Copies source's bytes to a new file temp (both seam paths), durable
  // when it returns true; temp is removed again when it fails.
  bool CopyBytes(const char* source, const char* temp) const;
  // Drops an open safe save: temporaries removed, targets untouched.
  void DropSave() noexcept;
  bool Open(BufferedFileStream& stream, const NarrowPath& full, unsigned flags) const;
  bool MakeLevel(const char* full) const;
  // The attribute word of a full path (root and relative path run together).
  std::uint32_t LevelAttributes(const char* full) const;
  // An existence question's system path as a path inside the root; false
  // (with the code) when it does not start with the root.
  bool InsideRoot(std::string_view path, std::string_view& rel) const;
  bool Ask(ZStringView path, bool directory, bool* exists) const;
  // The code for a path ending in '/' (from Reach) that names no directory:
  // what is there without the '/' says which.
  std::int32_t WhyNoDirectory(const NarrowPath& full) const;
  /// Whether path, written with a trailing '/', names a file.
  bool FileWrittenAsDirectory(std::string_view path, const NarrowPath& full) const;

  const std::string root_;
  const std::string written_;
  const std::string given_;
  const platform::Matching matching_;
  const AnchorPtr anchor_;
  bool allowsChanges_ = false;
  // The open safe save's targets, in the order first opened; null while
  // none is open.
  std::unique_ptr<std::vector<std::shared_ptr<SaveEntry>>> save_;
};

}  // namespace zelfs
