// The error exports: the thread's code and a text for each.
#include "error/error.h"

extern "C" {

// Reading the code does not clear it, and a call that succeeds leaves an older failure's code
// standing, so it tells something only right after a call that reported failure.
int32_t ZELFS_CALL zelfsGetLastError(void) { return zelfs::platform::ThreadError(); }

// Each text is a string literal: the caller must not free it, and it stays valid across later
// calls and threads.
const char* ZELFS_CALL zelfsGetErrorText(int32_t code) {
  switch (code) {
    case ZELFS_OK:
      return "no error";
    case ZELFS_ERR_INVALID_ARGUMENT:
      return "invalid argument";
    case ZELFS_ERR_NOT_FOUND:
      return "not found";
    case ZELFS_ERR_NOT_A_DIRECTORY:
      return "not a directory";
    case ZELFS_ERR_IS_A_DIRECTORY:
      return "is a directory";
    case ZELFS_ERR_ALREADY_EXISTS:
      return "already exists";
    case ZELFS_ERR_PERMISSION_DENIED:
      return "permission denied";
    case ZELFS_ERR_NO_SPACE:
      return "no space left";
    case ZELFS_ERR_NOT_SUPPORTED:
      return "operation not supported";
    case ZELFS_ERR_NOT_MOUNTED:
      return "not mounted";
    case ZELFS_ERR_TOO_LONG:
      return "name or length too long";
    case ZELFS_ERR_OUT_OF_MEMORY:
      return "out of memory";
    case ZELFS_ERR_IO:
      return "input/output error";
    case ZELFS_ERR_OUTSIDE_ROOT:
      return "outside the root";
    case ZELFS_ERR_NOT_EMPTY:
      return "directory not empty";
    // Codes without a case, negative ones included, end here, so the result is never null; a new
    // code needs its own case above.
    default:
      return "unknown error code";
  }
}

}  // extern "C"
