// The container split of a path given to zelfsCreateFile or zelfsCreateEnum.
#include "handles/container_path.h"

#include "error/error.h"
#include "path/path.h"

namespace zelfs {

bool SplitContainerPath(const char* path, std::string& container, std::string& inner) {
  std::string text(path);
  NormalizeSlashes(text);
  // An existing entry is its parent directory and its name; anything else is
  // read as "directory:path/inside".
  bool exists;
  {
    const KeepError keep;  // a missing entry is read as a container form
    exists = platform::PathAttributes(text) != platform::kInvalidAttributes;
  }
  // A file followed by '/' is asked for as a directory: that is what it is not.
  if (!exists && IsFileBeforeSlash(text)) return Fail(ZELFS_ERR_NOT_A_DIRECTORY, false);
  char separator = exists ? '/' : ':';
  std::size_t split = text.rfind(separator);
  // An existing entry with no '/' has no container to open it in; a missing
  // one without ':' is no container form, so nothing by that name exists.
  if (split == std::string::npos)
    return Fail(exists ? ZELFS_ERR_INVALID_ARGUMENT : ZELFS_ERR_NOT_FOUND, false);
  container.assign(text, 0, split + 1);
  inner.assign(text, split + 1, std::string::npos);
  return true;
}

}  // namespace zelfs
