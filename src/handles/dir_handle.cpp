// The directory-handle exports: open and close a system directory, ask
// existence questions through it, and forward the store-changing operations
// and the transaction pair to its back-end.
#include "handles/dir_handle.h"

#include <cstring>

#include "backend/dir_file_system.h"
#include "error/error.h"
#include "path/path.h"

using zelfs::FileSystem;
using zelfs::Guarded;
using zelfs::NarrowPath;

namespace {

FileSystem* BackEnd(DirHandle* dir) { return dir ? dir->fs.get() : nullptr; }

zelfsBool ToBool(bool value) { return value ? 1 : 0; }

zelfsBool Invalid() { return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, zelfsBool{0}); }

// Runs an operation on the back-end with the path normalised: a path with
// no backslash as it is, any other as a normalised copy.
template <typename Operation>
zelfsBool WithPath(DirHandle* dir, const char* path, Operation operation) {
  return Guarded(zelfsBool{0}, [&] {
    FileSystem* fs = BackEnd(dir);
    if (!fs || !path) return Invalid();
    if (!std::strchr(path, '\\')) return ToBool(operation(*fs, zelfs::ZStringView(path)));
    NarrowPath copy;
    zelfs::CopyNormalized(path, copy);
    return ToBool(operation(*fs, zelfs::ZStringView(copy)));
  });
}

// The same with two paths, copied source first.
template <typename Operation>
zelfsBool WithPaths(DirHandle* dir, const char* source, const char* target, Operation operation) {
  return Guarded(zelfsBool{0}, [&] {
    FileSystem* fs = BackEnd(dir);
    if (!fs || !source || !target) return Invalid();
    NarrowPath sourceCopy, targetCopy;
    zelfs::CopyNormalized(source, sourceCopy);
    zelfs::CopyNormalized(target, targetCopy);
    return ToBool(operation(*fs, sourceCopy.view(), targetCopy.view()));
  });
}

// The existence questions: the answer goes through exists only when the
// back-end answered. An empty path names nothing, as text that is not a
// path names nothing: it is answered, "no", on every kind of handle (a
// confined one too: nothing is outside its root).
template <typename Question>
zelfsBool AnswerExistence(DirHandle* dir, const char* path, zelfsBool* exists, Question question) {
  if (!exists) return Invalid();
  return WithPath(dir, path, [exists, question](FileSystem& fs, zelfs::ZStringView copy) {
    bool answer = false;
    bool answered = copy.empty() || (fs.*question)(copy, &answer);
    if (answered) *exists = ToBool(answer);
    return answered;
  });
}

}  // namespace

extern "C" {

DirHandle* ZELFS_CALL zelfsOpenDirEx(const char* path, uint32_t flags) {
  return Guarded<DirHandle*>(nullptr, [=]() -> DirHandle* {
    if (!path || !*path || (flags & ~zelfs::kKnownFlags))
      return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
    auto dir = std::make_unique<DirHandle>();
    dir->path = path;
    zelfs::NormalizeSlashes(dir->path);
    dir->fs = zelfs::OpenDirFileSystem(dir->path.c_str(), flags);
    if (!dir->fs) return nullptr;
    return dir.release();
  });
}

DirHandle* ZELFS_CALL zelfsOpenDir(const char* path) { return zelfsOpenDirEx(path, 0); }

// Destroying a handle drops a safe save it left open (its temporaries
// removed) and frees memory; nothing in it throws.
void ZELFS_CALL zelfsCloseDir(DirHandle* dir) { delete dir; }

zelfsBool ZELFS_CALL zelfsIsFileExist(DirHandle* dir, const char* path, zelfsBool* exists) {
  return AnswerExistence(dir, path, exists, &FileSystem::IsFileExist);
}

zelfsBool ZELFS_CALL zelfsIsDirectoryExist(DirHandle* dir, const char* path, zelfsBool* exists) {
  return AnswerExistence(dir, path, exists, &FileSystem::IsDirectoryExist);
}

zelfsBool ZELFS_CALL zelfsDeleteDirectory(DirHandle* dir, const char* path) {
  return WithPath(dir, path,
                  [](FileSystem& fs, zelfs::ZStringView copy) { return fs.DeleteDirectory(copy); });
}

zelfsBool ZELFS_CALL zelfsDeleteFile(DirHandle* dir, const char* path) {
  return WithPath(dir, path,
                  [](FileSystem& fs, zelfs::ZStringView copy) { return fs.RemoveFile(copy); });
}

zelfsBool ZELFS_CALL zelfsRenameFile(DirHandle* dir, const char* source, const char* target) {
  return WithPaths(dir, source, target,
                   [](FileSystem& fs, auto from, auto to) { return fs.RenameFile(from, to); });
}

zelfsBool ZELFS_CALL zelfsCopyFile(DirHandle* dir, const char* source, const char* target,
                                   int32_t flags) {
  return WithPaths(dir, source, target, [flags](FileSystem& fs, auto from, auto to) {
    return fs.Copy(from, to, flags);
  });
}

zelfsBool ZELFS_CALL zelfsMoveFile(DirHandle* dir, const char* source, const char* target,
                                   int32_t flags) {
  return WithPaths(dir, source, target, [flags](FileSystem& fs, auto from, auto to) {
    return fs.Move(from, to, flags);
  });
}

zelfsBool ZELFS_CALL zelfsBeginTrans(DirHandle* dir) {
  return Guarded(zelfsBool{0}, [dir] {
    FileSystem* fs = BackEnd(dir);
    return fs ? ToBool(fs->BeginTrans()) : Invalid();
  });
}

zelfsBool ZELFS_CALL zelfsCommitTrans(DirHandle* dir) {
  return Guarded(zelfsBool{0}, [dir] {
    FileSystem* fs = BackEnd(dir);
    return fs ? ToBool(fs->CommitTrans()) : Invalid();
  });
}

zelfsBool ZELFS_CALL zelfsGetInfo(DirHandle* dir, const char* path, zelfsInfo* info) {
  if (!info) return Invalid();
  return WithPath(dir, path, [info](FileSystem& fs, zelfs::ZStringView copy) {
    zelfsInfo facts;
    if (!fs.GetInfo(copy, facts)) return false;
    *info = facts;
    return true;
  });
}

}  // extern "C"
