#include <vector>

#include "backend/dir_file_system.h"

#include "backend/buffered_file_stream.h"
#include "backend/dir_file_enum.h"
#include "backend/open_mode.h"
#include "error/error.h"
#include "path/path.h"
#include "platform/platform.h"

namespace zelfs {
namespace {

// Sets the code for a path that is not an existing directory: the query's
// own cause, or "not a directory" for something else that exists.
bool IsDirectoryOrFail(ZStringView path, platform::Matching matching) {
  const std::uint32_t attributes = platform::PathAttributes(path, matching);
  if (attributes == platform::kInvalidAttributes) return false;
  if ((attributes & platform::kDirectoryAttribute) == 0)
    return Fail(ZELFS_ERR_NOT_A_DIRECTORY, false);
  return true;
}

// False for a relative path whose "..", read in the text, climbs above the
// root it is joined to ("../x", "a/../../x", "./.."); "a/b/../c" stays.
bool StaysInside(std::string_view rel) {
  long depth = 0;
  std::size_t at = 0;
  while (at <= rel.size()) {
    std::size_t slash = rel.find('/', at);
    if (slash == std::string_view::npos) slash = rel.size();
    const std::string_view level = rel.substr(at, slash - at);
    if (level == "..") {
      if (--depth < 0) return false;
    } else if (!level.empty() && level != ".") {
      ++depth;
    }
    at = slash + 1;
  }
  return true;
}

}  // namespace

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
  std::string written = ReadBack(normalized);
  std::string root;
  if (!platform::ResolvePath(written.c_str(), matching, root)) return nullptr;
  if (root.empty() || root.back() != '/') root.push_back('/');
  std::unique_ptr<DirFileSystem> fs;
  if (!(flags & ZELFS_CONFINE_TO_ROOT)) {
    fs = std::make_unique<DirFileSystem>(std::move(root), matching);
  } else {
    AnchorPtr anchor(platform::OpenAnchor(root.c_str()));
    if (!anchor) return nullptr;
    // The existence questions' paths start with the root as it was opened
    // (as given, or as its UTF-16 form reads back), in that case: not with
    // its case on disk, which Windows would not take either.
    for (std::string* opened : {&written, &normalized})
      if (opened->empty() || opened->back() != '/') opened->push_back('/');
    fs = std::make_unique<DirFileSystem>(std::move(root), matching, std::move(anchor),
                                         std::move(written), std::move(normalized));
  }
  if (flags & ZELFS_ALLOW_CHANGES) fs->AllowChanges();
  return fs;
}

bool DirFileSystem::FullPath(std::string_view rel, NarrowPath& full) const {
  if (anchor_ && !StaysInside(rel)) return Fail(ZELFS_ERR_OUTSIDE_ROOT, false);
  // The root ends in '/', so the relative path follows it directly.
  full.Append(root_);
  full.Append(rel);
  if (anchor_ && matching_ == platform::Matching::kIgnoreCase) {
    // Beneath an anchor the system matches exactly: the case is found first.
    std::string resolved;
    if (!platform::ResolvePath(full.c_str(), matching_, resolved)) return false;
    if (resolved.compare(0, root_.size(), root_) == 0) {
      full.Shrink(0);
      full.Append(resolved);
    }
  }
  return true;
}

bool DirFileSystem::KeepsInside(std::string_view rel) const {
  if (!anchor_) return true;
  NarrowPath full;
  if (!FullPath(rel, full)) return false;
  // A path that is not there stays inside: only leading out is a failure.
  std::int32_t answer = ZELFS_OK;
  {
    KeepError keep;
    if (Attributes(full) == platform::kInvalidAttributes) answer = ErrorCode();
  }
  if (answer == ZELFS_ERR_OUTSIDE_ROOT) return Fail(answer, false);
  return true;
}

std::uint32_t DirFileSystem::Attributes(const NarrowPath& full) const {
  if (anchor_) return platform::PathAttributesBeneath(*anchor_, full.c_str() + root_.size());
  return platform::PathAttributes(full, matching_);
}

bool DirFileSystem::Open(BufferedFileStream& stream, const NarrowPath& full, unsigned flags) const {
  if (anchor_) return stream.OpenBeneath(*anchor_, full.c_str() + root_.size(), flags);
  return stream.Open(full, flags, matching_);
}

std::uint32_t DirFileSystem::LevelAttributes(const char* full) const {
  if (anchor_) return platform::PathAttributesBeneath(*anchor_, full + root_.size());
  return platform::PathAttributes(full, matching_);
}

bool DirFileSystem::MakeLevel(const char* full) const {
  if (anchor_) return platform::MakeDirectoryBeneath(*anchor_, full + root_.size());
  return platform::MakeDirectory(full, matching_);
}

std::unique_ptr<FileStream> OpenExistingFile(ZStringView path, std::size_t slash, std::int32_t mode,
                                             std::unique_ptr<FileSystem>& container) {
  const OpenMode* openMode = SelectOpenMode(mode);
  if (!openMode || openMode->createsParents) return nullptr;
  // Made before the open, so that nothing thrown leaves a file open.
  std::string root = ReadBack(path.substr(0, slash + 1));
  auto stream = std::make_unique<BufferedFileStream>();
  auto fs = std::make_unique<DirFileSystem>(std::move(root), platform::Matching::kSystem);
  if (!stream->Open(path, openMode->flags, platform::Matching::kSystem)) return nullptr;
  // The file opened inside it: the directory exists.
  container = std::move(fs);
  return stream;
}

std::unique_ptr<FileStream> DirFileSystem::OpenStream(std::string_view path, std::int32_t mode) {
  const OpenMode* openMode = SelectOpenMode(mode);
  if (!openMode) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);

  NarrowPath full;
  const bool saving = save_ && openMode->writes;
  if (!(saving ? FullPathToChange(path, full) : FullPath(path, full))) return nullptr;

  // A path ending in '/' names a directory, never a file: nothing is opened
  // or made for it in any mode, and the code says what is there instead.
  if (!path.empty() && path.back() == '/') {
    const std::int32_t cause = WhyNoDirectory(full);
    return Fail(cause == ZELFS_OK ? ZELFS_ERR_IS_A_DIRECTORY : cause, nullptr);
  }
  return saving ? OpenSaved(full, *openMode) : OpenAt(full, *openMode);
}

std::unique_ptr<BufferedFileStream> DirFileSystem::OpenAt(NarrowPath& full,
                                                          const OpenMode& openMode) const {
  const std::size_t relStart = root_.size();
  auto stream = std::make_unique<BufferedFileStream>();
  if (allowsChanges_ && openMode.writes) stream->AllowResize();
  // An open that succeeds once the parents are made leaves the code as it
  // was before the first attempt.
  const std::int32_t before = ErrorCode();
  if (Open(*stream, full, openMode.flags)) return stream;
  // A mode whose entry reads an existing file (0 "rb", 3 "rb+", and 8, 11,
  // -5... through the mask) never creates anything, and nothing is made
  // where the path leads out of a confined root.
  const std::int32_t first = ErrorCode();
  // Nor for a path too long to open: it is too long whatever is made first.
  if (!openMode.createsParents || first == ZELFS_ERR_OUTSIDE_ROOT || first == ZELFS_ERR_TOO_LONG)
    return nullptr;

  // Create the missing parents, one level (up to a '/') at a time. Most
  // often only the deepest is missing: it is made first. Otherwise the
  // deepest level that exists is found by halving (what exists is a run of
  // levels from the top), and each level below it is made in turn. The first
  // level that neither exists nor could be made ends the walk, since no
  // level beneath it can be made either. Nothing made here is removed again.
  std::vector<std::size_t> levels;  // the '/' that ends each level, top first
  for (std::size_t i = relStart; i < full.size(); ++i)
    if (full.data()[i] == '/') levels.push_back(i);
  std::int32_t levelFailure = ZELFS_OK;
  // Runs ask on the text cut after the level's '/', and says why not.
  const auto atLevel = [&full](std::size_t slash, auto ask) {
    char* const text = full.data();
    const char saved = text[slash + 1];
    text[slash + 1] = 0;
    const std::int32_t cause = ask(static_cast<const char*>(text));
    text[slash + 1] = saved;
    return cause;
  };
  const auto make = [&](std::size_t slash) {
    return atLevel(slash, [this](const char* text) {
      if (MakeLevel(text)) return std::int32_t{ZELFS_OK};
      const std::int32_t cause = ErrorCode();
      return cause == ZELFS_ERR_ALREADY_EXISTS ? std::int32_t{ZELFS_OK} : cause;
    });
  };
  const auto isDirectory = [&](std::size_t slash) {
    return atLevel(slash, [this](const char* text) {
      const std::uint32_t attributes = LevelAttributes(text);
      if (attributes == platform::kInvalidAttributes) {
        const std::int32_t cause = ErrorCode();
        return cause == ZELFS_ERR_OUTSIDE_ROOT ? cause : std::int32_t{ZELFS_ERR_NOT_FOUND};
      }
      return (attributes & platform::kDirectoryAttribute) ? std::int32_t{ZELFS_OK}
                                                          : std::int32_t{ZELFS_ERR_NOT_FOUND};
    });
  };
  if (!levels.empty()) {
    std::int32_t cause = make(levels.back());
    if (cause == ZELFS_ERR_NOT_FOUND) {
      // levels[0, known) exist as directories; levels[missing] does not.
      std::size_t known = 0, missing = levels.size() - 1;
      while (known < missing) {
        const std::size_t middle = known + (missing - known) / 2;
        const std::int32_t answer = isDirectory(levels[middle]);
        if (answer == ZELFS_ERR_OUTSIDE_ROOT) return Fail(answer, nullptr);
        if (answer == ZELFS_OK)
          known = middle + 1;
        else
          missing = middle;
      }
      cause = ZELFS_OK;
      for (std::size_t at = known; cause == ZELFS_OK && at < levels.size(); ++at)
        cause = make(levels[at]);
    }
    if (cause == ZELFS_ERR_OUTSIDE_ROOT) return Fail(cause, nullptr);
    levelFailure = cause;
  }
  if (Open(*stream, full, openMode.flags)) {
    SetError(before);
    return stream;
  }
  // The level that could not be made says more than "not found".
  std::int32_t cause = ErrorCode();
  if (cause == ZELFS_ERR_NOT_FOUND && levelFailure != ZELFS_OK) cause = levelFailure;
  return Fail(cause, nullptr);
}

std::unique_ptr<FileEnum> DirFileSystem::OpenListing(std::string_view path) {
  NarrowPath full;
  if (!FullPath(path, full)) return nullptr;
  const std::uint32_t attributes = Attributes(full);
  if (attributes == platform::kInvalidAttributes) {
    const std::int32_t cause = ErrorCode();
    // "a.txt/" is a file asked for as a directory, not a missing level.
    if (!path.empty() && path.back() == '/') {
      const std::int32_t why = WhyNoDirectory(full);
      if (why == ZELFS_ERR_NOT_A_DIRECTORY) return Fail(why, nullptr);
    }
    return Fail(cause, nullptr);
  }
  if ((attributes & platform::kDirectoryAttribute) == 0)
    return Fail(ZELFS_ERR_NOT_A_DIRECTORY, nullptr);
  auto listing = std::make_unique<DirFileEnum>();
  // A handle that saves safely leaves the temporaries of saves that never
  // finished out of its listings.
  if (allowsChanges_) listing->HideTemporaries();
  if (anchor_) {
    // The listing may outlive the back-end: it keeps an anchor of its own.
    AnchorPtr copy(platform::CopyAnchor(*anchor_));
    if (!copy) return nullptr;
    listing->AssignBeneath(std::move(copy), std::string(full.view().substr(root_.size())),
                           std::string(path));
  } else {
    listing->Assign(std::string(full.view()), std::string(path), matching_);
  }
  return listing;
}

// The answer is the result: the thread's code is left as it was.
std::int32_t DirFileSystem::WhyNoDirectory(const NarrowPath& full) const {
  const KeepError keep;
  NarrowPath trimmed;
  trimmed.Append(full.view());
  std::size_t size = trimmed.size();
  while (size > root_.size() && trimmed.data()[size - 1] == '/') --size;
  trimmed.Shrink(size);
  const std::uint32_t attributes = Attributes(trimmed);
  if (attributes == platform::kInvalidAttributes) return ErrorCode();
  if ((attributes & platform::kDirectoryAttribute) == 0) return ZELFS_ERR_NOT_A_DIRECTORY;
  return ZELFS_OK;
}

bool DirFileSystem::InsideRoot(std::string_view path, std::string_view& rel) const {
  for (std::string_view root : {std::string_view(rootReadBack_), std::string_view(rootAsGiven_)}) {
    if (path.size() + 1 == root.size() && root.compare(0, path.size(), path) == 0) {
      rel = std::string_view();
      return true;
    }
    if (path.size() >= root.size() && path.compare(0, root.size(), root) == 0) {
      rel = path.substr(root.size());
      return true;
    }
  }
  return Fail(ZELFS_ERR_OUTSIDE_ROOT, false);
}

bool DirFileSystem::ConfinedAttributes(ZStringView path, std::uint32_t& attributes) const {
  const std::int32_t before = ErrorCode();
  std::string_view rel;
  NarrowPath full;
  if (!InsideRoot(path, rel) || !FullPath(rel, full)) return false;
  attributes = Attributes(full);
  if (attributes != platform::kInvalidAttributes) return true;
  if (ErrorCode() == ZELFS_ERR_OUTSIDE_ROOT) return false;
  SetError(before);
  return true;
}

// The existence questions take the path as a system path: unlike opening
// and listing, they are not joined to the root. Confined, the path must lie
// inside the root, and is then asked beneath its anchor.
// A path that is not there is an answer, and leaves the code as it was.
// A "yes" never reads the code.
// Unconfined, the platform's answer is handed on by a tail call.
bool DirFileSystem::ExistsAs(ZStringView path, bool directory, bool* exists) const {
  if (!anchor_) return platform::ProbeExists(path, matching_, directory, exists);
  std::uint32_t attributes;
  if (!ConfinedAttributes(path, attributes)) return false;
  *exists = platform::IsThereAs(attributes, directory);
  return true;
}

bool DirFileSystem::IsFileExist(ZStringView path, bool* exists) {
  return ExistsAs(path, false, exists);
}

bool DirFileSystem::IsDirectoryExist(ZStringView path, bool* exists) {
  return ExistsAs(path, true, exists);
}

}  // namespace zelfs
