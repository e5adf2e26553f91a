// Opening through any back-end.
#include "backend/file_system.h"

#include <cstring>

#include "error/error.h"
#include "path/path.h"

namespace zelfs {

// A path with no backslash is used as it is; only one with a backslash is
// copied to be normalised.
std::unique_ptr<FileStream> OpenBackEndFile(FileSystem* fs, const char* path, std::int32_t mode) {
  if (!fs || !path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  if (!std::strchr(path, '\\')) return fs->OpenStream(path, mode);
  NarrowPath copy;
  CopyNormalized(path, copy);
  return fs->OpenStream(copy.view(), mode);
}

std::unique_ptr<FileEnum> OpenBackEndEnum(FileSystem* fs, const char* path) {
  if (!fs || !path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  if (!std::strchr(path, '\\')) return fs->OpenListing(path);
  NarrowPath copy;
  CopyNormalized(path, copy);
  return fs->OpenListing(copy.view());
}

}  // namespace zelfs
