// The directory back-end's changes to the disk (removing, renaming, moving
// and copying), file facts, and safe saves. A back-end made without allowing
// changes refuses every change: nothing happens, and the code says so.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "backend/dir_file_system.h"
#include "backend/facts.h"
#include "backend/save_stream.h"
#include "backend/temporary.h"
#include "error/error.h"

namespace zelfs {
namespace {

bool Refuse() { return Fail(ZELFS_ERR_NOT_SUPPORTED, false); }

// The seam call that just failed, as the result.
bool Failed() { return Fail(platform::LastFailure(), false); }

// A relative path that names the root itself: "", ".", "/", "./".
bool NamesRoot(std::string_view rel) {
  return rel.find_first_not_of("./") == std::string_view::npos;
}

// The directory part of a path, up to and including its last '/' (trailing
// ones aside).
std::string_view DirectoryOf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool EndsInSlash(std::string_view path) { return !path.empty() && path.back() == '/'; }
bool Exists(std::uint32_t attributes) { return attributes != platform::kInvalidAttributes; }
bool IsDirectory(std::uint32_t attributes) {
  return Exists(attributes) && (attributes & platform::kDirectoryAttribute) != 0;
}

// Keeps the thread's code as it was across clean-up that may fail.
class KeepError {
 public:
  KeepError() : code_(platform::ThreadError()) {}
  ~KeepError() { platform::SetThreadError(code_); }
  KeepError(const KeepError&) = delete;
  KeepError& operator=(const KeepError&) = delete;

 private:
  std::int32_t code_;
};

}  // namespace

bool IsTemporaryName(std::string_view name) noexcept {
  constexpr std::size_t kDigits = 16;
  if (name.size() != kTemporaryPrefix.size() + kDigits + kTemporarySuffix.size()) return false;
  if (name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) != 0) return false;
  if (name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                   kTemporarySuffix) != 0)
    return false;
  for (std::size_t i = kTemporaryPrefix.size(); i < kTemporaryPrefix.size() + kDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Sixteen hexadecimal digits from a per-process seed (the system's random
// source, the clock and where the library was loaded) and a counter, mixed,
// so that two processes, or two saves in one, never pick the same name.
void AppendTemporaryName(std::string& out) {
  static const std::uint64_t seed = [] {
    std::random_device source;
    std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    value ^= static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    value ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&kTemporaryPrefix)) << 16;
    return value;
  }();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t value = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  value ^= value >> 31;
  out.append(kTemporaryPrefix);
  for (int shift = 60; shift >= 0; shift -= 4)
    out.push_back("0123456789abcdef"[(value >> shift) & 15]);
  out.append(kTemporarySuffix);
}

void SaveStream::Release() noexcept {
  if (released_) return;
  released_ = true;
  --entry_->open;
  if (entry_->dropped && entry_->open == 0) {
    inner_.reset();  // closed first: Windows removes no open file
    platform::RemoveFile(nullptr, entry_->tempSystem.c_str());
  }
}

DirFileSystem::~DirFileSystem() { DropSave(); }

bool DirFileSystem::FullPathToChange(std::string_view rel, NarrowPath& full) const {
  if (!FullPath(rel, full)) return false;
  if (!anchor_ && matching_ == platform::Matching::kIgnoreCase) {
    // A directory that cannot be scanned for the case fails the call: it
    // must not read as "no such name" and have a second file made.
    std::string resolved;
    if (!platform::ResolvePath(full.c_str(), matching_, resolved))
      return Fail(platform::LastFailure(), false);
    full.Shrink(0);
    full.Append(resolved);
  }
  return true;
}

// "f.txt/" names a directory that is not there, on both systems: Linux
// would take the file once case matching, or the system itself, has
// dropped the '/'; Windows calls it an invalid name.
bool DirFileSystem::FileWrittenAsDirectory(std::string_view path, const NarrowPath& full) const {
  return EndsInSlash(path) && WhyNoDirectory(full) == ZELFS_ERR_NOT_A_DIRECTORY;
}

bool DirFileSystem::RemoveFile(std::string_view path) {
  if (!allowsChanges_) return Refuse();
  if (NamesRoot(path)) return Fail(ZELFS_ERR_IS_A_DIRECTORY, false);
  NarrowPath full;
  if (!FullPathToChange(path, full)) return false;
  if (FileWrittenAsDirectory(path, full)) return Fail(ZELFS_ERR_NOT_FOUND, false);
  return platform::RemoveFile(anchor(), SeamPath(full)) || Failed();
}

bool DirFileSystem::DeleteDirectory(std::string_view path) {
  if (!allowsChanges_) return Refuse();
  // The root itself stays: the handle stands on it.
  if (NamesRoot(path)) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  NarrowPath full;
  if (!FullPathToChange(path, full)) return false;
  if (platform::RemoveDirectory(anchor(), SeamPath(full))) return true;
  const std::int32_t cause = platform::LastFailure();
  // The system calls a file here "not a directory", which reads as a level
  // that is missing; a file that is there is told apart.
  if (cause == ZELFS_ERR_NOT_FOUND && Exists(Attributes(full)))
    return Fail(ZELFS_ERR_NOT_A_DIRECTORY, false);
  return Fail(cause, false);
}

bool DirFileSystem::RenameFile(std::string_view source, std::string_view target) {
  return Move(source, target, 0);
}

bool DirFileSystem::MayMove(std::string_view source, const FileSystem& other,
                            std::int32_t flags) const {
  if (!allowsChanges_ || !other.allowsChanges()) return Refuse();
  if (flags & ~ZELFS_REPLACE_EXISTING) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  if (NamesRoot(source)) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  return true;
}

bool DirFileSystem::MayReplace(const NarrowPath& from, std::uint32_t existing) const {
  // Only a file replaces, and only a file is replaced: both systems agree
  // on that once the directories are told apart here.
  if (IsDirectory(existing)) return Fail(ZELFS_ERR_IS_A_DIRECTORY, false);
  if (Exists(existing) && IsDirectory(Attributes(from)))
    return Fail(ZELFS_ERR_ALREADY_EXISTS, false);
  return true;
}

bool DirFileSystem::Move(std::string_view source, std::string_view target, std::int32_t flags) {
  if (!MayMove(source, *this, flags)) return false;
  NarrowPath from, to;
  if (!FullPathToChange(source, from) || !FullPathToChange(target, to)) return false;
  if (FileWrittenAsDirectory(source, from) || FileWrittenAsDirectory(target, to))
    return Fail(ZELFS_ERR_NOT_FOUND, false);
  if (matching_ == platform::Matching::kIgnoreCase && from.view() == to.view()) {
    // The target is the source in another case: the name changes case, as
    // a rename does on Windows, instead of finding itself in the way.
    std::string_view written = target;
    while (!written.empty() && written.back() == '/') written.remove_suffix(1);
    const std::string_view last = written.substr(written.rfind('/') + 1);
    const std::string_view parent = DirectoryOf(from.view());
    std::string_view name = from.view().substr(parent.size());
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (last != name) {
      NarrowPath renamed;
      renamed.Append(parent);
      renamed.Append(last);
      return platform::RenamePath(anchor(), SeamPath(from), SeamPath(renamed), false) || Failed();
    }
  }
  const bool replace = (flags & ZELFS_REPLACE_EXISTING) != 0;
  // A name renamed to itself, as written, is a target that exists (Windows would answer
  // true and do nothing).
  if (from.view() == to.view() && !replace && Exists(Attributes(from)))
    return Fail(ZELFS_ERR_ALREADY_EXISTS, false);
  if (replace && !MayReplace(from, Attributes(to))) return false;
  return platform::RenamePath(anchor(), SeamPath(from), SeamPath(to), replace) || Failed();
}

// The target of another back-end is checked by that back-end; that its
// written-as-directory check comes before the source's changes nothing, as
// both give ZELFS_ERR_NOT_FOUND.
bool DirFileSystem::MoveAcross(std::string_view source, const FileSystem& other,
                               std::string_view target, std::int32_t flags) {
  if (&other == this) return Move(source, target, flags);
  if (!MayMove(source, other, flags)) return false;
  const bool replace = (flags & ZELFS_REPLACE_EXISTING) != 0;
  NarrowPath from;
  MoveTarget to;
  if (!FullPathToChange(source, from) || !other.PlaceMoveTarget(target, replace, to)) return false;
  if (FileWrittenAsDirectory(source, from)) return Fail(ZELFS_ERR_NOT_FOUND, false);
  if (replace && !MayReplace(from, to.attributes)) return false;
  // Two roots: each path is checked beneath its own, then both are named by
  // their system paths.
  if (!KeepsInside(source) || !other.KeepsInside(target)) return false;
  return platform::RenamePath(nullptr, from.c_str(), to.path.c_str(), replace) || Failed();
}

bool DirFileSystem::PlaceMoveTarget(std::string_view target, bool replace,
                                    MoveTarget& place) const {
  if (!FullPathToChange(target, place.path)) return false;
  if (FileWrittenAsDirectory(target, place.path)) return Fail(ZELFS_ERR_NOT_FOUND, false);
  if (replace) place.attributes = Attributes(place.path);
  return true;
}

bool DirFileSystem::CopyBytes(const char* source, const char* temp) const {
  using platform::FileHandle;
  using platform::kNoFile;
  constexpr unsigned kIn = platform::kOpenRead;
  constexpr unsigned kOut = platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate;
  const FileHandle in = anchor_ ? platform::OpenFileHandleBeneath(*anchor_, source, kIn)
                                : platform::OpenFileHandle(source, kIn);
  if (in == kNoFile) return Failed();
  const FileHandle out = anchor_ ? platform::OpenFileHandleBeneath(*anchor_, temp, kOut)
                                 : platform::OpenFileHandle(temp, kOut);
  if (out == kNoFile) {
    const std::int32_t cause = platform::LastFailure();
    platform::CloseFileHandle(in);
    return Fail(cause, false);
  }
  std::int32_t cause = ZELFS_OK;
  constexpr std::size_t kChunk = 64 * 1024;
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunk]);
  if (!chunk) cause = ZELFS_ERR_OUT_OF_MEMORY;
  // Both files are read and written from their starts, where their own
  // pointers stand after the open.
  std::int64_t at = 0, inPointer = 0, outPointer = 0;
  while (cause == ZELFS_OK) {
    const std::int64_t read = platform::ReadFileAt(in, chunk.get(), kChunk, at, inPointer);
    if (read < 0) cause = platform::LastFailure();
    if (read <= 0) break;
    if (platform::WriteFileAt(out, chunk.get(), static_cast<std::size_t>(read), at, outPointer) < 0)
      cause = platform::LastFailure();
    at += read;
  }
  if (cause == ZELFS_OK && platform::SyncFile(out) != 0) cause = platform::LastFailure();
  if (platform::CloseFileHandle(out) != 0 && cause == ZELFS_OK) cause = platform::LastFailure();
  platform::CloseFileHandle(in);
  if (cause == ZELFS_OK) return true;
  platform::RemoveFile(anchor(), temp);
  return Fail(cause, false);
}

bool DirFileSystem::Copy(std::string_view source, std::string_view target, std::int32_t flags) {
  if (!allowsChanges_) return Refuse();
  if (flags & ~ZELFS_REPLACE_EXISTING) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  NarrowPath from, to;
  if (!FullPathToChange(source, from) || !FullPathToChange(target, to)) return false;
  if (FileWrittenAsDirectory(source, from) || FileWrittenAsDirectory(target, to))
    return Fail(ZELFS_ERR_NOT_FOUND, false);
  const std::uint32_t kind = Attributes(from);
  if (!Exists(kind)) return Failed();
  if (IsDirectory(kind)) return Fail(ZELFS_ERR_IS_A_DIRECTORY, false);
  const std::uint32_t existing = Attributes(to);
  if (IsDirectory(existing) || NamesRoot(target)) return Fail(ZELFS_ERR_IS_A_DIRECTORY, false);
  const bool replace = (flags & ZELFS_REPLACE_EXISTING) != 0;
  if (Exists(existing) && !replace) return Fail(ZELFS_ERR_ALREADY_EXISTS, false);
  // Written beside the target and renamed into place, so the target is
  // never seen half-written.
  NarrowPath temp;
  temp.Append(DirectoryOf(to.view()));
  std::string name;
  AppendTemporaryName(name);
  temp.Append(name);
  if (!CopyBytes(SeamPath(from), SeamPath(temp))) return false;
  if (!platform::RenamePath(anchor(), SeamPath(temp), SeamPath(to), replace)) {
    const std::int32_t cause = platform::LastFailure();
    platform::RemoveFile(anchor(), SeamPath(temp));
    return Fail(cause, false);
  }
  NarrowPath directory;
  directory.Append(DirectoryOf(to.view()));
  platform::SyncDirectory(anchor(), SeamPath(directory));
  return true;
}

bool DirFileSystem::GetInfo(std::string_view path, zelfsInfo& info) {
  NarrowPath full;
  if (!FullPath(path, full)) return false;
  platform::FileFacts facts;
  if (!platform::StatPath(anchor(), SeamPath(full), facts)) {
    const std::int32_t cause = platform::LastFailure();
    // Ignoring case, a path not there as written is looked for level by
    // level (beneath an anchor FullPath has done that already).
    if (anchor_ || matching_ != platform::Matching::kIgnoreCase || cause != ZELFS_ERR_NOT_FOUND)
      return Fail(cause, false);
    std::string resolved;
    if (!platform::ResolvePath(full.c_str(), matching_, resolved)) return Failed();
    if (!platform::StatPath(nullptr, resolved.c_str(), facts)) return Failed();
  }
  FillInfo(facts, info);
  return true;
}

// ---- Safe saves ------------------------------------------------------------

bool DirFileSystem::BeginTrans() {
  if (!allowsChanges_) return Refuse();
  if (save_) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  save_ = std::make_unique<std::vector<std::shared_ptr<SaveEntry>>>();
  return true;
}

std::unique_ptr<FileStream> DirFileSystem::OpenSaved(NarrowPath& full, const OpenMode& mode) {
  const std::uint32_t existing = Attributes(full);
  const std::int32_t cause = Exists(existing) ? ZELFS_OK : platform::LastFailure();
  if (cause == ZELFS_ERR_OUTSIDE_ROOT) return Fail(cause, nullptr);
  if (IsDirectory(existing)) return Fail(ZELFS_ERR_IS_A_DIRECTORY, nullptr);
  const std::string_view target(SeamPath(full));
  std::shared_ptr<SaveEntry> entry;
  for (const auto& pending : *save_)
    if (pending->target == target) entry = pending;

  std::unique_ptr<BufferedFileStream> stream;
  if (entry) {
    // Opened again in the same save: the temporary holds what it wrote.
    NarrowPath temp;
    temp.Append(entry->tempSystem);
    stream = OpenAt(temp, mode);
  } else {
    // "rb+" needs an existing file, as without a save.
    if (mode.text[0] == 'r' && !Exists(existing)) return Fail(cause, nullptr);
    NarrowPath temp;
    temp.Append(DirectoryOf(full.view()));
    std::string name;
    AppendTemporaryName(name);
    temp.Append(name);
    entry = std::make_shared<SaveEntry>();
    entry->target.assign(target);
    entry->temp.assign(SeamPath(temp));
    entry->tempSystem.assign(temp.view());
    // Appending and updating start from the existing content.
    const bool copied = mode.text[0] != 'w' && Exists(existing);
    if (copied && !CopyBytes(SeamPath(full), SeamPath(temp))) return nullptr;
    stream = OpenAt(temp, mode);
    if (!stream) {
      if (copied) {
        KeepError keep;
        platform::RemoveFile(anchor(), entry->temp.c_str());
      }
      return nullptr;
    }
    save_->push_back(entry);
  }
  if (!stream) return nullptr;
  return std::make_unique<SaveStream>(std::move(stream), std::move(entry));
}

bool DirFileSystem::CommitTrans() {
  if (!allowsChanges_) return Refuse();
  if (!save_) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  for (const auto& entry : *save_)
    if (entry->open > 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  // Every temporary is durable before any target is replaced.
  for (const auto& entry : *save_) {
    constexpr unsigned kAppend =
        platform::kOpenWrite | platform::kOpenCreate | platform::kOpenAppend;
    const platform::FileHandle file =
        anchor_ ? platform::OpenFileHandleBeneath(*anchor_, entry->temp.c_str(), kAppend)
                : platform::OpenFileHandle(entry->temp.c_str(), kAppend);
    if (file == platform::kNoFile) return Failed();
    const bool synced = platform::SyncFile(file) == 0;
    const std::int32_t cause = synced ? ZELFS_OK : platform::LastFailure();
    platform::CloseFileHandle(file);
    if (!synced) return Fail(cause, false);
  }
  std::vector<std::string> directories;
  const auto syncDirectories = [this, &directories] {
    for (const std::string& directory : directories)
      platform::SyncDirectory(anchor(), directory.empty() ? "." : directory.c_str());
  };
  auto& entries = *save_;
  for (std::size_t done = 0; done < entries.size(); ++done) {
    const SaveEntry& entry = *entries[done];
    if (!platform::RenamePath(anchor(), entry.temp.c_str(), entry.target.c_str(), true)) {
      // Those put in place leave the save; it stays open with the rest.
      const std::int32_t cause = platform::LastFailure();
      entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(done));
      syncDirectories();
      return Fail(cause, false);
    }
    std::string directory(DirectoryOf(entry.target));
    bool known = false;
    for (const std::string& seen : directories) known = known || seen == directory;
    if (!known) directories.push_back(std::move(directory));
  }
  syncDirectories();
  save_.reset();
  return true;
}

void DirFileSystem::DropSave() noexcept {
  if (!save_) return;
  try {
    KeepError keep;
    for (const auto& entry : *save_) {
      entry->dropped = true;
      if (entry->open == 0) platform::RemoveFile(anchor(), entry->temp.c_str());
    }
  } catch (...) {
  }
  save_.reset();
}

}  // namespace zelfs
