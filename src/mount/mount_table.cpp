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

// Unguarded, like the rest of the namespace: the host serialises its calls.
MountTable* table = nullptr;

void DestroyTable() {
  delete table;
  table = nullptr;
}

}  // namespace

MountTable& Mounts() {
  if (!table) {
    table = new MountTable;
    std::atexit(DestroyTable);
  }
  return *table;
}

std::string_view MountPrefix(std::string_view path) {
  std::size_t colon = path.find(':');
  return colon == std::string_view::npos ? std::string_view() : path.substr(0, colon + 1);
}

MountEntry* FindMount(std::string_view prefix) { return Mounts().Find(prefix); }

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
    zelfs::MountTable& mounts = zelfs::Mounts();
    // The first mount of a name stays, whatever the new path.
    if (mounts.Find(key)) return ZELFS_ERR_ALREADY_EXISTS;
    std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(path.c_str(), flags);
    if (!fs) return zelfs::platform::ThreadError();
    // The back-end dropped one trailing ':' from the system path; so does
    // the path kept for translation, so both name the same directory.
    path.resize(zelfs::DropOneColon(path).size());
    mounts.Add(std::move(key), zelfs::MountEntry{std::move(path), std::move(fs), flags});
    return ZELFS_OK;
  }));
}

void ZELFS_CALL zelFSUnmountPath(const char* name) {
  SetUnlessThrown(Guarded(kThrown, [=]() -> std::int32_t {
    if (!name || !*name) return ZELFS_ERR_INVALID_ARGUMENT;
    NarrowPath key;
    zelfs::CopyNormalized(name, key);
    return zelfs::Mounts().Remove(key.view()) ? ZELFS_OK : ZELFS_ERR_NOT_MOUNTED;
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
  std::string_view parts[3];
  std::string resolved;
  std::string_view prefix = zelfs::MountPrefix(copy.view());
  if (!prefix.empty()) {
    if (const zelfs::MountEntry* entry = zelfs::FindMount(prefix)) {
      const std::string_view rest = copy.view().substr(prefix.size());
      // A confined mount translates only what it would open.
      if (!static_cast<const zelfs::DirFileSystem&>(*entry->fs).KeepsInside(rest))
        return unresolved(platform::ThreadError());
      parts[0] = entry->sysPath;
      parts[1] = "/";
      parts[2] = rest;
      if (entry->flags & ZELFS_MATCH_CASE_INSENSITIVE) {
        const std::string written = entry->sysPath + '/' + std::string(rest);
        if (!platform::ResolvePath(written.c_str(), platform::Matching::kIgnoreCase, resolved))
          return unresolved(platform::LastFailure());
        parts[0] = resolved;
        parts[1] = parts[2] = std::string_view();
      }
    }
  }
  if (parts[0].empty()) return unresolved(ZELFS_ERR_NOT_MOUNTED);
  const std::size_t length = parts[0].size() + parts[1].size() + parts[2].size();
  // A length the 32-bit result cannot carry is refused, never wrapped.
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return Fail(ZELFS_ERR_TOO_LONG, 0);
  if (len == 0) return static_cast<int32_t>(length);
  if (!dst) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  // As strncpy with count len: at most len bytes, zero-filled when shorter,
  // no terminator when the result has len bytes or more.
  std::size_t room = static_cast<std::size_t>(len);
  std::size_t written = 0;
  for (std::string_view part : parts) {
    std::size_t count = std::min(part.size(), room - written);
    if (count) std::memcpy(dst + written, part.data(), count);
    written += count;
  }
  if (written < room) std::memset(dst + written, 0, room - written);
  return static_cast<int32_t>(length);
}

}  // namespace zelfs
