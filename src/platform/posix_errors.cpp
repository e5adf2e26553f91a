// The POSIX side's one table: the library's error code for each errno value
// a system call leaves (those a system does not have are left out).
#include <cerrno>

#include "platform/posix_text.h"
#include "zelfs_errors.h"

namespace zelfs::platform {

// ENOTDIR is a level of the path that is not a directory: Windows calls that
// a path not found, and so do we, so both platforms give one code.
std::int32_t CodeOfErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ZELFS_ERR_NOT_FOUND;
    case EISDIR:
      return ZELFS_ERR_IS_A_DIRECTORY;
    case EEXIST:
      return ZELFS_ERR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ZELFS_ERR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EROFS:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return ZELFS_ERR_PERMISSION_DENIED;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return ZELFS_ERR_NO_SPACE;
    case ENAMETOOLONG:
#ifdef EOVERFLOW
    case EOVERFLOW:
#endif
      return ZELFS_ERR_TOO_LONG;
    case ENOMEM:
      return ZELFS_ERR_OUT_OF_MEMORY;
    case EINVAL:
    case EBADF:
      return ZELFS_ERR_INVALID_ARGUMENT;
#ifdef ENOTSUP
    case ENOTSUP:
#endif
    case ENOSYS:
      return ZELFS_ERR_NOT_SUPPORTED;
    case EXDEV:
      return ZELFS_ERR_OUTSIDE_ROOT;
    default:
      return ZELFS_ERR_IO;
  }
}

}  // namespace zelfs::platform
