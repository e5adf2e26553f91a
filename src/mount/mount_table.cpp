// The mount table and the namespace exports that need no stream.
#include "mount/mount_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <limits>

#include "backend/dir_file_system.h"
#include "error/error.h"
#include "path/path.h"
#include "zelfs.h"

namespace zelfs {
namespace {

// Made by the first mount, under the exclusive side of the process's lock;
// read and changed only under the lock. Null until then, and again once the
// exit hook has run: nothing is mounted.
MountTable* table = nullptr;

// The exit hook. A thread may still be inside a call while the process ends
// (on Windows, one ended by ExitProcess in mid-call holds the lock for ever):
// then the table is left to the process's end rather than waited for.
void DestroyTable() {
  platform::SharedLock& lock = platform::processLock;
  if (!platform::TryLockExclusive(lock)) return;
  delete table;
  table = nullptr;
  platform::UnlockExclusive(lock);
}

}  // namespace

std::string_view MountPrefix(std::string_view path) {
  std::size_t colon = path.find(':');
  return colon == std::string_view::npos ? std::string_view() : path.substr(0, colon + 1);
}

MountReader::MountReader() noexcept : hold_(platform::processLock) {}

MountEntry* MountReader::Find(std::string_view prefix) const {
  return table ? table->Find(prefix) : nullptr;
}

}  // namespace zelfs

using zelfs::Fail;
using zelfs::Guarded;
using zelfs::NarrowPath;

extern "C" {

void ZELFS_CALL zelFSInitFileSystem(void) {}

// Mounting and unmounting report nothing through a result, so they set the
// code either way. A throw has set it already.
namespace {
constexpr std::int32_t kThrown = -1;
void SetUnlessThrown(std::int32_t code) {
  if (code != kThrown) zelfs::SetError(code);
}
}  // namespace

void ZELFS_CALL zelFSMountPath(const char* name, const char* sysPath) {
  zelFSMountPathEx(name, sysPath, 0);
}

void ZELFS_CALL zelFSMountPathEx(const char* name, const char* sysPath, uint32_t flags) {
  SetUnlessThrown(Guarded(kThrown, [=]() -> std::int32_t {
    if (!name || !*name || !sysPath || !*sysPath || (flags & ~zelfs::kKnownFlags))
      return ZELFS_ERR_INVALID_ARGUMENT;
    std::string key(name);
    zelfs::NormalizeSlashes(key);
    std::string path(sysPath);
    zelfs::NormalizeSlashes(path);
    // The back-end is made before the lock is taken, so a mount keeps
    // resolutions waiting only while its entry goes in. The first mount of a
    // name stays, whatever the new path; a back-end made for a name taken
    // meanwhile goes again, after the lock is released.
    std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(path.c_str(), flags);
    const std::int32_t openFailure = fs ? ZELFS_OK : zelfs::platform::ThreadError();
    // The back-end dropped one trailing ':' from the system path; so does
    // the path kept for translation, so both name the same directory.
    path.resize(zelfs::DropOneColon(path).size());
    const zelfs::platform::ExclusiveHold hold(zelfs::platform::processLock);
    if (!zelfs::table) {
      zelfs::table = new zelfs::MountTable;
      std::atexit(zelfs::DestroyTable);
    }
    if (zelfs::table->Find(key)) return ZELFS_ERR_ALREADY_EXISTS;
    if (!fs) return openFailure;
    zelfs::table->Add(std::move(key), zelfs::MountEntry{std::move(path), std::move(fs), flags});
    return ZELFS_OK;
  }));
}

void ZELFS_CALL zelFSUnmountPath(const char* name) {
  SetUnlessThrown(Guarded(kThrown, [=]() -> std::int32_t {
    if (!name || !*name) return ZELFS_ERR_INVALID_ARGUMENT;
    NarrowPath key;
    zelfs::CopyNormalized(name, key);
    // The entry's back-end is destroyed after the lock is released.
    zelfs::MountEntry removed;
    const zelfs::platform::ExclusiveHold hold(zelfs::platform::processLock);
    const bool found = zelfs::table && zelfs::table->Remove(key.view(), removed);
    return found ? ZELFS_OK : ZELFS_ERR_NOT_MOUNTED;
  }));
}

int32_t ZELFS_CALL zelFSZelToSyspath(const char* path, char* dst, int32_t len) {
  return Guarded(0, [=] { return zelfs::Translate(path, dst, len); });
}

int32_t ZELFS_CALL zelFSCreateDirectory(const char* path) {
  return Guarded(0, [=] {
    if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
    NarrowPath copy;
    zelfs::CopyNormalized(path, copy);
    if (zelfs::MakeDirectory(copy)) return 1;
    zelfs::SetErrorFromLastFailure();
    return 0;
  });
}

}  // extern "C"

namespace zelfs {

std::int32_t Translate(const char* path, char* dst, std::int32_t len) {
  if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  // A negative length would be a huge strncpy count: nothing is written.
  if (len < 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  // Unresolved or refused: the empty text, which with a buffer zero-fills it.
  const auto unresolved = [dst, len](std::int32_t code) {
    if (len > 0 && dst) std::memset(dst, 0, static_cast<std::size_t>(len));
    return Fail(code, 0);
  };
  NarrowPath copy;
  zelfs::CopyNormalized(path, copy);
  // The result is the mount's path, '/', and the rest after the prefix; no
  // separator is removed or collapsed. Ignoring case, it is that text with
  // every level as it is on disk, the mount's own path included, so a host
  // opening it with its own calls finds the file.
  NarrowPath joined;
  const MountReader mounts;
  std::string_view prefix = zelfs::MountPrefix(copy.view());
  if (!prefix.empty()) {
    if (const zelfs::MountEntry* entry = mounts.Find(prefix)) {
      const std::string_view rest = copy.view().substr(prefix.size());
      // A confined mount translates only what it would open.
      if (!static_cast<const zelfs::DirFileSystem&>(*entry->fs).KeepsInside(rest))
        return unresolved(platform::ThreadError());
      joined.Append(entry->sysPath);
      joined.Append('/');
      joined.Append(rest);
      if (entry->flags & ZELFS_MATCH_CASE_INSENSITIVE) {
        std::string resolved;
        if (!platform::ResolvePath(joined.c_str(), platform::Matching::kIgnoreCase, resolved))
          return unresolved(platform::LastFailure());
        joined.Shrink(0);
        joined.Append(resolved);
      }
    }
  }
  if (joined.empty()) return unresolved(ZELFS_ERR_NOT_MOUNTED);
  // On Windows a long result comes in the form Windows takes without the
  // long-path opt-in, so a host that opens it with its own calls succeeds.
  std::string longForm;
  const std::string_view text =
      platform::LongHostPath(joined, longForm) ? std::string_view(longForm) : joined.view();
  const std::size_t length = text.size();
  // A length the 32-bit result cannot carry is refused, never wrapped.
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return Fail(ZELFS_ERR_TOO_LONG, 0);
  if (len == 0) return static_cast<int32_t>(length);
  if (!dst) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  // As strncpy with count len: at most len bytes, zero-filled when shorter,
  // no terminator when the result has len bytes or more.
  const std::size_t room = static_cast<std::size_t>(len);
  const std::size_t count = std::min(text.size(), room);
  std::memcpy(dst, text.data(), count);
  if (count < room) std::memset(dst + count, 0, room - count);
  return static_cast<int32_t>(length);
}

}  // namespace zelfs
