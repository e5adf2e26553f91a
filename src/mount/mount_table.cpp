// The mount table and the namespace exports that need no stream.
#include "mount/mount_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

using zelfs::NarrowPath;

extern "C" {

void ZELFS_CALL zelFSInitFileSystem(void) {}

void ZELFS_CALL zelFSMountPath(const char* name, const char* sysPath) {
  if (!name || !*name || !sysPath || !*sysPath) return;
  std::string key(name);
  zelfs::NormalizeSlashes(key);
  std::string path(sysPath);
  zelfs::NormalizeSlashes(path);
  zelfs::MountTable& mounts = zelfs::Mounts();
  // The first mount of a name stays, whatever the new path.
  if (mounts.Find(key)) return;
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(path.c_str());
  if (!fs) return;
  mounts.Add(std::move(key), zelfs::MountEntry{std::move(path), std::move(fs)});
}

void ZELFS_CALL zelFSUnmountPath(const char* name) {
  if (!name || !*name) return;
  NarrowPath key;
  zelfs::CopyNormalized(name, key);
  zelfs::Mounts().Remove(key.view());
}

int32_t ZELFS_CALL zelFSZelToSyspath(const char* path, char* dst, int32_t len) {
  if (!path || !*path) return 0;
  // A negative length would be a huge strncpy count: nothing is written.
  if (len < 0) return 0;
  NarrowPath copy;
  zelfs::CopyNormalized(path, copy);
  // The result is the mount's path, '/', and the rest after the prefix; no
  // separator is removed or collapsed. An unresolved path is the empty text.
  std::string_view sysPath, rest;
  std::string_view prefix = zelfs::MountPrefix(copy.view());
  if (!prefix.empty()) {
    if (const zelfs::MountEntry* entry = zelfs::FindMount(prefix)) {
      sysPath = entry->sysPath;
      rest = copy.view().substr(prefix.size());
    }
  }
  std::size_t length = sysPath.empty() ? 0 : sysPath.size() + 1 + rest.size();
  if (len == 0) return static_cast<int32_t>(length);
  if (!dst) return 0;
  // As strncpy with count len: at most len bytes, zero-filled when shorter,
  // no terminator when the result has len bytes or more.
  std::size_t room = static_cast<std::size_t>(len);
  std::size_t written = 0;
  auto put = [&](std::string_view part) {
    std::size_t count = std::min(part.size(), room - written);
    std::memcpy(dst + written, part.data(), count);
    written += count;
  };
  if (length != 0) {
    put(sysPath);
    put("/");
    put(rest);
  }
  if (written < room) std::memset(dst + written, 0, room - written);
  return static_cast<int32_t>(length);
}

int32_t ZELFS_CALL zelFSCreateDirectory(const char* path) {
  if (!path || !*path) return 0;
  NarrowPath copy;
  zelfs::CopyNormalized(path, copy);
  return zelfs::MakeDirectory(copy.view()) ? 1 : 0;
}

}  // extern "C"
