// The plain-directory back-end, and the functions that make one.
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
/// beneath it; rootReadBack (its UTF-16 form read back) and rootAsGiven (as
/// the caller wrote it) are the root as it was opened, one of which the
/// existence questions' system paths must start with.
class DirFileSystem final : public FileSystem {
 public:
  DirFileSystem(std::string root, platform::Matching matching, AnchorPtr anchor = nullptr,
                std::string rootReadBack = std::string(), std::string rootAsGiven = std::string())
      : root_(std::move(root)),
        rootReadBack_(std::move(rootReadBack)),
        rootAsGiven_(std::move(rootAsGiven)),
        matching_(matching),
        anchor_(std::move(anchor)) {}

  ~DirFileSystem() override;
  DirFileSystem(const DirFileSystem&) = delete;
  DirFileSystem& operator=(const DirFileSystem&) = delete;

  /// Lets the store operations, resizing and safe saves change the disk.
  void AllowChanges() { allowsChanges_ = true; }
  bool allowsChanges() const override { return allowsChanges_; }

  const std::string& root() const override { return root_; }

  /// The root joined with a relative path, as this back-end reaches it: the
  /// case as on disk when matching ignores case. Confined, false (with the
  /// code) for a path whose text climbs out of the root.
  bool FullPath(std::string_view rel, NarrowPath& full) const;
  /// The attribute word of what full (from FullPath) names.
  std::uint32_t Attributes(const NarrowPath& full) const;
  /// Attributes asked as a question whose "not there" is an answer: the
  /// thread's code stays as it was.
  std::uint32_t AttributesKeepingCode(const NarrowPath& full) const;
  bool KeepsInside(std::string_view rel) const override;

  std::unique_ptr<FileStream> OpenStream(std::string_view path, std::int32_t mode) override;
  std::unique_ptr<FileEnum> OpenListing(std::string_view path) override;
  bool IsFileExist(ZStringView path, bool* exists) override;
  bool DeleteDirectory(std::string_view path) override;
  bool IsDirectoryExist(ZStringView path, bool* exists) override;
  bool RemoveFile(std::string_view path) override;
  bool RenameFile(std::string_view source, std::string_view target) override;
  bool Copy(std::string_view source, std::string_view target, std::int32_t flags) override;
  bool Move(std::string_view source, std::string_view target, std::int32_t flags) override;
  /// Between two places the system cannot rename across,
  /// ZELFS_ERR_NOT_SUPPORTED.
  bool MoveAcross(std::string_view source, const FileSystem& other, std::string_view target,
                  std::int32_t flags) override;
  bool PlaceMoveTarget(std::string_view target, bool replace, MoveTarget& place) const override;
  bool BeginTrans() override;
  bool CommitTrans() override;
  bool GetInfo(std::string_view path, zelfsInfo& info) override;

 private:
  // The full path of a path to change, as FullPath gives it with its case
  // found on disk also when not confined; false (with the code) when it may
  // not be reached.
  bool FullPathToChange(std::string_view rel, NarrowPath& full) const;
  // The checks every move starts with: both back-ends allow changes, the
  // flags are known, and the source is not the root.
  bool MayMove(std::string_view source, const FileSystem& other, std::int32_t flags) const;
  // The checks of a move that replaces; existing is what is at the target.
  bool MayReplace(const NarrowPath& from, std::uint32_t existing) const;
  // What the seam takes for a full path: relative to the anchor, or itself.
  const char* SeamPath(const NarrowPath& full) const {
    return anchor_ ? full.c_str() + root_.size() : full.c_str();
  }
  const platform::Anchor* anchor() const { return anchor_.get(); }
  // Opens full (made by FullPath) in a mode, making missing parents for the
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
  // Answers whether path (a system path) is there as a directory, or as a
  // file; false (with the code) when it may not be asked.
  bool ExistsAs(ZStringView path, bool directory, bool* exists) const;
  // ExistsAs's question beneath the root: the attribute word of path, the
  // thread's code kept on a "no"; false (with the code) when it may not be
  // asked or leads out.
  bool ConfinedAttributes(ZStringView path, std::uint32_t& attributes) const;
  // The code for a path ending in '/' (from FullPath) that names no directory:
  // what is there without the '/' says which.
  std::int32_t WhyNoDirectory(const NarrowPath& full) const;
  /// Whether path, written with a trailing '/', names a file.
  bool FileWrittenAsDirectory(std::string_view path, const NarrowPath& full) const;

  const std::string root_;
  const std::string rootReadBack_;
  const std::string rootAsGiven_;
  const platform::Matching matching_;
  const AnchorPtr anchor_;
  bool allowsChanges_ = false;
  // The open safe save's targets, in the order first opened; null while
  // none is open.
  std::unique_ptr<std::vector<std::shared_ptr<SaveEntry>>> save_;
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

}  // namespace zelfs
