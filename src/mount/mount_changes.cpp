// The namespace's file facts and changes: a virtual path's facts, and
// removing and renaming through mounts made allowing changes.
#include <cstdint>
#include <string_view>

#include "backend/file_system.h"
#include "error/error.h"
#include "mount/mount_table.h"
#include "path/path.h"
#include "zelfs.h"

namespace zelfs {
namespace {

constexpr std::string_view kDefaultMount = "app:";

// A virtual path's mount and the path inside it, as a stub's path is read: a
// path with no ':' anywhere is inside "app:". Null (with the code) when it
// does not resolve; text holds the normalised copy rest points into. The
// mount stays valid while mounts, the caller's one reader, lives.
FileSystem* Resolve(const MountReader& mounts, const char* path, NarrowPath& text,
                    std::string_view& rest) {
  if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  if (std::string_view(path).find(':') == std::string_view::npos) text.Append(kDefaultMount);
  CopyNormalized(path, text);
  const std::string_view prefix = MountPrefix(text.view());
  MountEntry* entry = prefix.empty() ? nullptr : mounts.Find(prefix);
  if (!entry) return Fail(ZELFS_ERR_NOT_MOUNTED, nullptr);
  rest = text.view().substr(prefix.size());
  return entry->fs.get();
}

zelfsBool ToBool(bool value) { return value ? 1 : 0; }

}  // namespace
}  // namespace zelfs

using zelfs::Guarded;
using zelfs::NarrowPath;

extern "C" {

zelfsBool ZELFS_CALL zelFSGetInfo(const char* virtualPath, zelfsInfo* info) {
  return Guarded(zelfsBool{0}, [=] {
    if (!info) return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, zelfsBool{0});
    NarrowPath text;
    std::string_view rest;
    const zelfs::MountReader mounts;
    zelfs::FileSystem* fs = zelfs::Resolve(mounts, virtualPath, text, rest);
    zelfsInfo facts;
    if (!fs || !fs->GetInfo(rest, facts)) return zelfsBool{0};
    *info = facts;
    return zelfsBool{1};
  });
}

// A file, or else an empty directory.
zelfsBool ZELFS_CALL zelFSDeletePath(const char* virtualPath) {
  return Guarded(zelfsBool{0}, [=] {
    NarrowPath text;
    std::string_view rest;
    const zelfs::MountReader mounts;
    zelfs::FileSystem* fs = zelfs::Resolve(mounts, virtualPath, text, rest);
    if (!fs) return zelfsBool{0};
    // A success leaves the code as it was, the file attempt's included.
    const std::int32_t before = zelfs::platform::ThreadError();
    if (fs->RemoveFile(rest)) return zelfsBool{1};
    if (zelfs::platform::ThreadError() != ZELFS_ERR_IS_A_DIRECTORY) return zelfsBool{0};
    if (!fs->DeleteDirectory(rest)) return zelfsBool{0};
    zelfs::SetError(before);
    return zelfsBool{1};
  });
}

zelfsBool ZELFS_CALL zelFSRenamePath(const char* source, const char* target, int32_t flags) {
  return Guarded(zelfsBool{0}, [=] {
    NarrowPath sourceText, targetText;
    std::string_view sourceRest, targetRest;
    // One reader for both: the lock is not taken twice by one thread.
    const zelfs::MountReader mounts;
    zelfs::FileSystem* from = zelfs::Resolve(mounts, source, sourceText, sourceRest);
    if (!from) return zelfsBool{0};
    zelfs::FileSystem* to = zelfs::Resolve(mounts, target, targetText, targetRest);
    if (!to) return zelfsBool{0};
    return zelfs::ToBool(from->MoveAcross(sourceRest, *to, targetRest, flags));
  });
}

}  // extern "C"
