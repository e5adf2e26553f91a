/// \file zelfs_errors.h
/// \brief The error codes of zelfs. zelfs.h includes it, and it is installed
/// beside it; the library's own lowest layers include it alone.
#ifndef ZELFS_ERRORS_H
#define ZELFS_ERRORS_H

/// \brief Why the calling thread's last failed call failed. The numbers are
/// stable: they are part of the library's binary interface.
enum zelfsErrorCode {
  /// no error
  ZELFS_OK = 0,
  /// null, empty, a mode or origin that selects nothing, a record of the
  /// wrong kind, a listing with no current entry
  ZELFS_ERR_INVALID_ARGUMENT = 1,
  /// no such file or directory, or a level of its path is missing
  ZELFS_ERR_NOT_FOUND = 2,
  /// a directory was needed and the path names something else
  ZELFS_ERR_NOT_A_DIRECTORY = 3,
  /// a file was needed and the path names a directory
  ZELFS_ERR_IS_A_DIRECTORY = 4,
  /// the directory exists, or the mount name is taken
  ZELFS_ERR_ALREADY_EXISTS = 5,
  /// the system refused access
  ZELFS_ERR_PERMISSION_DENIED = 6,
  /// the disk or the quota is full: written data was lost
  ZELFS_ERR_NO_SPACE = 7,
  /// the back-end does not do this (delete, rename, copy, move, resize,
  /// transactions)
  ZELFS_ERR_NOT_SUPPORTED = 8,
  /// the virtual path's name is not mounted
  ZELFS_ERR_NOT_MOUNTED = 9,
  /// a name, path, position or length too long for the system or the result
  ZELFS_ERR_TOO_LONG = 10,
  /// an allocation failed; the call made nothing
  ZELFS_ERR_OUT_OF_MEMORY = 11,
  /// any other failure of the system
  ZELFS_ERR_IO = 12,
  /// the path would name something outside the root of a handle or mount
  /// made with ZELFS_CONFINE_TO_ROOT
  ZELFS_ERR_OUTSIDE_ROOT = 13,
  /// the directory to be removed has entries
  ZELFS_ERR_NOT_EMPTY = 14
};

#endif /* ZELFS_ERRORS_H */
