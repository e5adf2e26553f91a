/// \file zelfs.h
/// \brief zelfs: one file-access layer over plain system directories.
///
/// Two export families share this header. The handle family (`zelfs...`)
/// opens a system directory as a back-end and opens files, listings and
/// existence questions through it. The namespace family (`zelFS...`) mounts
/// system directories under names such as "app:" and opens files by virtual
/// path as a StreamStub record of function pointers.
///
/// It compiles as C99 or later and as C++98 or later.
///
/// All text is zero-terminated UTF-8; backslashes in paths are read as '/'.
/// Failure is reported by results (null, 0, -1 or false), and the reason by a
/// per-thread code (zelfsGetLastError). No exception leaves the library; it
/// never prints or aborts. Every handle is released by its own close or
/// delete export, exactly once. Threads need no lock of the host's: the
/// namespace calls may come from any thread at once, a directory handle may
/// be shared for opens, listings and existence questions, and each record or
/// stub is used by one thread at a time.
#ifndef ZELFS_H
#define ZELFS_H

#include <stddef.h>
#include <stdint.h>

#include "zelfs_errors.h"
#include "zelfs_version.h"

/// \brief The exports' calling convention: the platform's C one (__cdecl on
/// Windows).
#if defined(_WIN32)
#define ZELFS_CALL __cdecl
#else
#define ZELFS_CALL
#endif

/// \brief Marks an export. The DLL exports by its .def list; the shared
/// library by visibility, while it is being built.
#if defined(ZELFS_BUILDING_LIBRARY) && !defined(_WIN32)
#define ZELFS_API __attribute__((visibility("default")))
#else
#define ZELFS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/// \brief A one-byte truth value: 0 is false, 1 is true.
typedef uint8_t zelfsBool;

/// \brief An open system directory (a back-end); from zelfsOpenDir, released
/// by zelfsCloseDir.
typedef struct DirHandle DirHandle;

/// \brief An open file or listing; released by zelfsCloseFile or
/// zelfsCloseEnum (the same routine). File records go only to the file
/// exports, listing records only to the listing exports.
typedef struct OpenRecord OpenRecord;

/* ---- Errors ------------------------------------------------------------ */

/* The codes, enum zelfsErrorCode, are in zelfs_errors.h (included above). */

/// \brief The calling thread's error code. Every export that fails sets it
/// (a stub's functions too); a call that succeeds leaves it as it was, except
/// zelFSMountPath and zelFSUnmountPath, which set ZELFS_OK when they worked.
ZELFS_API int32_t ZELFS_CALL zelfsGetLastError(void);

/// \brief A short, static English text for any code, unknown ones included;
/// never null, never to be released.
ZELFS_API const char* ZELFS_CALL zelfsGetErrorText(int32_t code);

/* ---- Directory handles ------------------------------------------------- */

/// \brief Opens an existing system directory; one trailing ':' is dropped.
/// \return a new handle, or null for null, empty, missing or non-directory.
ZELFS_API DirHandle* ZELFS_CALL zelfsOpenDir(const char* path);

/// \brief Flags for zelfsOpenDirEx and zelFSMountPathEx; other bits are an
/// invalid argument.
///
/// ZELFS_MATCH_CASE_INSENSITIVE: names in every path the handle or mount is
/// given match as Windows matches them, without regard to case (each UTF-16
/// unit by the uppercase Windows gives it), so "Data/Wall.PNG" opens
/// data/wall.png. A
/// path whose case is right costs nothing more; a level that is not there as
/// written is looked for in its directory. Where several names differ only
/// in case (Linux), the exact one wins, else the first in byte order. A
/// writing open finds an existing file in another case rather than making a
/// second, and parents being made take the existing levels. Mount names are
/// still matched exactly. On Windows it changes nothing: names match so
/// already.
#define ZELFS_MATCH_CASE_INSENSITIVE 0x1u

/// \brief ZELFS_CONFINE_TO_ROOT: every path the handle or mount is given
/// (opens in every mode, parent creation, listings, the handle's existence
/// questions, virtual paths and their translation) is refused with
/// ZELFS_ERR_OUTSIDE_ROOT, and nothing is made or changed on disk, when it
/// would name anything outside the root: a ".." that climbs above it, or a
/// symbolic link (Linux) or reparse point (Windows) on the way or at the end
/// that leads out. A ".." that stays inside, and a link that stays inside,
/// are allowed. A listing leaves out the entries that lead out (or, links
/// to nothing, nowhere). The existence questions then take system paths
/// that start with the root's path as it was opened. Combines with
/// ZELFS_MATCH_CASE_INSENSITIVE.
#define ZELFS_CONFINE_TO_ROOT 0x2u

/// \brief ZELFS_ALLOW_CHANGES: the handle or mount may change what is on
/// disk beneath its root: delete, rename, move and copy files, delete empty
/// directories, resize open files and save through transactions. Every path
/// still obeys the other flags. Without it those operations are refused with
/// ZELFS_ERR_NOT_SUPPORTED and change nothing.
#define ZELFS_ALLOW_CHANGES 0x4u

/// \brief For zelfsMoveFile, zelfsCopyFile and zelFSRenamePath: an existing
/// file at the target is replaced in one step. Without it an existing target
/// is never replaced (ZELFS_ERR_ALREADY_EXISTS).
#define ZELFS_REPLACE_EXISTING 0x1

/// \brief As zelfsOpenDir, with flags (ZELFS_MATCH_CASE_INSENSITIVE).
/// \return a new handle, or null; null with ZELFS_ERR_INVALID_ARGUMENT for an
/// unknown flag bit.
ZELFS_API DirHandle* ZELFS_CALL zelfsOpenDirEx(const char* path, uint32_t flags);

/// \brief Releases a handle and its back-end; null does nothing. Records made
/// from the handle stay usable.
ZELFS_API void ZELFS_CALL zelfsCloseDir(DirHandle* dir);

/// \brief Asks whether a system path (absolute, or relative to the current
/// directory; not joined to the handle's root) is an existing file.
/// \return true when answered, with the answer in *exists; false (and *exists
/// untouched) for a null or bad argument.
ZELFS_API zelfsBool ZELFS_CALL zelfsIsFileExist(DirHandle* dir, const char* path,
                                                zelfsBool* exists);

/// \brief As zelfsIsFileExist, for an existing directory.
ZELFS_API zelfsBool ZELFS_CALL zelfsIsDirectoryExist(DirHandle* dir, const char* path,
                                                     zelfsBool* exists);

/* The changes below are refused (false, ZELFS_ERR_NOT_SUPPORTED, nothing
 * touched) through a handle made without ZELFS_ALLOW_CHANGES. Through one
 * made with it, paths are relative to the handle's root, as for
 * zelfsCreateFileIndir; targets' parents are not created; a null argument
 * or an unknown flag bit gives ZELFS_ERR_INVALID_ARGUMENT. */

/// \brief Removes an empty directory; one with entries gives
/// ZELFS_ERR_NOT_EMPTY, a file ZELFS_ERR_NOT_A_DIRECTORY.
ZELFS_API zelfsBool ZELFS_CALL zelfsDeleteDirectory(DirHandle* dir, const char* path);

/// \brief Removes a file; a directory gives ZELFS_ERR_IS_A_DIRECTORY, a
/// read-only file ZELFS_ERR_PERMISSION_DENIED.
ZELFS_API zelfsBool ZELFS_CALL zelfsDeleteFile(DirHandle* dir, const char* path);

/// \brief Renames a file or directory inside the root; never replaces: an
/// existing target gives ZELFS_ERR_ALREADY_EXISTS.
ZELFS_API zelfsBool ZELFS_CALL zelfsRenameFile(DirHandle* dir, const char* source,
                                               const char* target);

/// \brief Copies a file's bytes to target (ZELFS_REPLACE_EXISTING replaces
/// an existing file). The target is never seen half-written: the copy is
/// made beside it and renamed into place.
ZELFS_API zelfsBool ZELFS_CALL zelfsCopyFile(DirHandle* dir, const char* source, const char* target,
                                             int32_t flags);

/// \brief zelfsRenameFile with flags: ZELFS_REPLACE_EXISTING replaces an
/// existing file in one step.
ZELFS_API zelfsBool ZELFS_CALL zelfsMoveFile(DirHandle* dir, const char* source, const char* target,
                                             int32_t flags);

/// \brief Starts a safe save: until zelfsCommitTrans, every file the handle
/// opens in a writing mode is written to a temporary file beside its target,
/// and the target keeps its old content. \return false when one is open.
ZELFS_API zelfsBool ZELFS_CALL zelfsBeginTrans(DirHandle* dir);

/// \brief Puts every file written since zelfsBeginTrans in place: each is
/// made durable and renamed over its target in one step. Every record of the
/// transaction must be closed first (else false, and it stays open). When a
/// replacement fails, false with its code: the targets before it hold their
/// new content, it and those after their old, and the transaction stays
/// open with them for another commit. Closing the handle with a transaction
/// open drops it, targets untouched.
ZELFS_API zelfsBool ZELFS_CALL zelfsCommitTrans(DirHandle* dir);

/// \brief What a path is: its size, last write, type and whether it is
/// read-only. 24 bytes, the same on every target.
typedef struct zelfsInfo {
  /// bytes; 0 for a directory
  int64_t size;
  /// last write, nanoseconds since 1970-01-01 UTC
  int64_t modifiedNs;
  /// ZELFS_TYPE_FILE, ZELFS_TYPE_DIRECTORY or ZELFS_TYPE_OTHER
  int32_t type;
  /// 1 when the system refuses writes to it, else 0
  int32_t readOnly;
} zelfsInfo;

#define ZELFS_TYPE_FILE 1
#define ZELFS_TYPE_DIRECTORY 2
#define ZELFS_TYPE_OTHER 3

/// \brief The facts of a path relative to the handle's root (any handle);
/// links are followed. \return false (info untouched) on failure.
ZELFS_API zelfsBool ZELFS_CALL zelfsGetInfo(DirHandle* dir, const char* path, zelfsInfo* info);

/* ---- Files ------------------------------------------------------------- */

/* Open modes: 0 "rb" read an existing file; 1 "wb" create or truncate and
 * write; 2 "ab" create if missing and append; 3 "rb+" read and write an
 * existing file; 4 "wb+" create or truncate, read and write; 5 "ab+" create
 * if missing, read and append. The low three bits select the mode; 6 and 7
 * select nothing and open nothing. Writing modes create missing parent
 * directories when the first open fails. */

/// \brief Opens a file by a path relative to the handle's root, in one of the
/// open modes above. The record does not keep the handle: closing the handle
/// leaves it usable.
/// \return a new file record, or null.
ZELFS_API OpenRecord* ZELFS_CALL zelfsCreateFileIndir(DirHandle* dir, const char* path,
                                                      int32_t mode);

/// \brief Opens a file by an existing system path (split at its last '/'), or
/// by a container form "directory:path/inside" (split at its last ':').
/// \return a new file record that owns its own directory handle, or null.
ZELFS_API OpenRecord* ZELFS_CALL zelfsCreateFile(const char* path, int32_t mode);

/// \brief Closes a file or listing record (and its own handle, if it owns
/// one); null does nothing. Data the close could not write is lost in
/// silence: zelfsCloseFileChecked says so.
ZELFS_API void ZELFS_CALL zelfsCloseFile(OpenRecord* record);

/// \brief Hands everything written so far to the system.
/// \return true when it all reached it; false with the code (ZELFS_ERR_NO_SPACE,
/// ZELFS_ERR_IO, ...) when it could not be written, and for a null or listing
/// record.
ZELFS_API zelfsBool ZELFS_CALL zelfsFlushFile(OpenRecord* record);

/// \brief Releases exactly as zelfsCloseFile does, and tells whether the file
/// kept everything written to it. \return true when nothing was lost (a
/// listing record: true); false with the code when a write, or the flush at
/// close, failed; false for null.
ZELFS_API zelfsBool ZELFS_CALL zelfsCloseFileChecked(OpenRecord* record);

/// \brief Reads up to count bytes. \return bytes read; 0 for a null record or
/// buffer, or a count of 0 or less.
ZELFS_API int32_t ZELFS_CALL zelfsRead(OpenRecord* record, void* buffer, int32_t count);

/// \brief Writes up to count bytes. \return bytes written; 0 for a null
/// record or buffer, or a count of 0 or less.
ZELFS_API int32_t ZELFS_CALL zelfsWrite(OpenRecord* record, const void* buffer, int32_t count);

/// \brief The current position. \return the position; -1 when it does not
/// fit in 32 bits; 0 for a null record.
ZELFS_API int32_t ZELFS_CALL zelfsTell(OpenRecord* record);

/// \brief Moves the position; origin 0 from the start, 1 from the current
/// position, 2 from the end. \return 0 on success, non-zero on failure; -1
/// for a null record or an unknown origin.
ZELFS_API int32_t ZELFS_CALL zelfsSeek(OpenRecord* record, int32_t offset, int32_t origin);

/// \brief Whether a read has hit the end. \return true when the end-of-file
/// indicator is set; false for a null record.
ZELFS_API zelfsBool ZELFS_CALL zelfsError(OpenRecord* record);

/// \brief Sets the size of a file opened in a writing mode through a handle
/// made with ZELFS_ALLOW_CHANGES (cut, or extended with zero bytes); the
/// position stays. \return false for any other record
/// (ZELFS_ERR_NOT_SUPPORTED) or a negative size (ZELFS_ERR_INVALID_ARGUMENT).
ZELFS_API zelfsBool ZELFS_CALL zelfsResize(OpenRecord* record, int32_t size);

/// \brief The facts of an open file; its size counts everything written
/// through the record. \return false (info untouched) for a listing record.
ZELFS_API zelfsBool ZELFS_CALL zelfsGetFileInfo(OpenRecord* record, zelfsInfo* info);

/* ---- Listings ---------------------------------------------------------- */

/// \brief Lists a directory relative to the handle's root: "" is the root,
/// other directories end in '/'. \return a new listing record, or null.
ZELFS_API OpenRecord* ZELFS_CALL zelfsCreateEnumIndir(DirHandle* dir, const char* path);

/// \brief Lists a directory given as a system path ending in '/', or in the
/// container form "directory:path/inside/". \return a new listing record
/// that owns its own directory handle, or null.
ZELFS_API OpenRecord* ZELFS_CALL zelfsCreateEnum(const char* path);

/// \brief The same routine as zelfsCloseFile.
ZELFS_API void ZELFS_CALL zelfsCloseEnum(OpenRecord* record);

/// \brief Steps to the next entry, skipping "." and "..".
/// \return true when an entry is current; false at the end (and from then
/// on, until zelfsReset) or for a null record.
ZELFS_API zelfsBool ZELFS_CALL zelfsMoveNext(OpenRecord* record);

/// \brief Starts the listing afresh; null does nothing.
ZELFS_API void ZELFS_CALL zelfsReset(OpenRecord* record);

/// \brief Hands out the current entry's name in *name; release it with
/// zelfsFreeString. \return false (and *name untouched) when there is no
/// current entry or an argument is null.
ZELFS_API zelfsBool ZELFS_CALL zelfsGetName(OpenRecord* record, char** name);

/// \brief As zelfsGetName, with the entry's path relative to the handle's
/// root; a directory's ends in '/', ready to be listed in turn.
ZELFS_API zelfsBool ZELFS_CALL zelfsGetFullName(OpenRecord* record, char** name);

/// \brief Whether the current entry is a directory. \return true when it is;
/// false when no entry is current or for a null record.
ZELFS_API zelfsBool ZELFS_CALL zelfsIsDirectory(OpenRecord* record);

/// \brief Releases a string from zelfsGetName or zelfsGetFullName inside the
/// library, so hosts on another C runtime free it safely; null does nothing.
ZELFS_API void ZELFS_CALL zelfsFreeString(char* text);

/* ---- Mounted namespace ------------------------------------------------- */

/// \brief Does nothing: the mount table is made on first use.
ZELFS_API void ZELFS_CALL zelFSInitFileSystem(void);

/// \brief Mounts an existing system directory under name (conventionally
/// ending in ':', as "app:"). The first mount of a name stays; a missing
/// directory or a file mounts nothing. Sets the error code either way:
/// ZELFS_OK exactly when the name was mounted, ZELFS_ERR_ALREADY_EXISTS when
/// it was taken.
ZELFS_API void ZELFS_CALL zelFSMountPath(const char* name, const char* sysPath);

/// \brief As zelFSMountPath, with flags (ZELFS_MATCH_CASE_INSENSITIVE) for
/// the virtual paths through the mount. An unknown flag bit mounts nothing
/// (ZELFS_ERR_INVALID_ARGUMENT).
ZELFS_API void ZELFS_CALL zelFSMountPathEx(const char* name, const char* sysPath, uint32_t flags);

/// \brief Removes the mount of exactly name; open stubs stay usable. Sets the
/// error code either way: ZELFS_OK exactly when a mount was removed,
/// ZELFS_ERR_NOT_MOUNTED when there was none.
ZELFS_API void ZELFS_CALL zelFSUnmountPath(const char* name);

/// \brief Translates "name:rest" into the mount's system path, '/', rest.
/// With len 0 only the length is returned. Otherwise the result is copied as
/// strncpy does: at most len bytes, zero-filled when shorter, with no
/// terminator when it has len bytes or more.
/// \return the result's length in bytes; 0 when it does not resolve, for a
/// null dst with len > 0, and for a negative len (nothing is written).
ZELFS_API int32_t ZELFS_CALL zelFSZelToSyspath(const char* path, char* dst, int32_t len);

/// \brief Creates one directory at a system path (not resolved through the
/// mounts). \return 1 when created, else 0.
ZELFS_API int32_t ZELFS_CALL zelFSCreateDirectory(const char* path);

/// \brief A file opened by virtual path. The host calls the functions with
/// the record's stream as first argument; for a null stream read, write,
/// tell and eof return 0 and seek returns -1.
typedef struct StreamStub {
  /// Reads up to count bytes. \return bytes read; 0 for a null buffer or a
  /// count of 0 or less.
  int32_t(ZELFS_CALL* read)(void* stream, void* buffer, int32_t count);
  /// Writes up to count bytes. \return bytes written; 0 for a null buffer or
  /// a count of 0 or less.
  int32_t(ZELFS_CALL* write)(void* stream, const void* buffer, int32_t count);
  /// \return the position, or -1 when it does not fit in 32 bits.
  int32_t(ZELFS_CALL* tell)(void* stream);
  /// Moves the position (origin 0, 1 or 2). \return 0 on success; -1 for an
  /// unknown origin.
  int32_t(ZELFS_CALL* seek)(void* stream, int32_t offset, int32_t origin);
  /// \return non-zero when a read has hit the end of the file.
  int32_t(ZELFS_CALL* eof)(void* stream);
  /// The open stream, owned by the stub; opaque to the host.
  void* stream;
} StreamStub;

/* The library fills and reads StreamStub as six pointers in a row. A host
 * whose compiler lays the record out otherwise (packing, pointer sizes)
 * stops here instead of calling through the wrong pointers. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || defined(_MSC_VER))
#define ZELFS_LAYOUT_CHECK(name, condition) \
  static_assert(condition, "zelfs.h: StreamStub layout differs: " #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZELFS_LAYOUT_CHECK(name, condition) \
  _Static_assert(condition, "zelfs.h: StreamStub layout differs: " #name)
#else
#define ZELFS_LAYOUT_CHECK(name, condition) \
  typedef char zelfsLayoutCheck_##name[(condition) ? 1 : -1]
#endif
ZELFS_LAYOUT_CHECK(StreamStub_size, sizeof(StreamStub) == 6 * sizeof(void*));
ZELFS_LAYOUT_CHECK(StreamStub_read, offsetof(StreamStub, read) == 0 * sizeof(void*));
ZELFS_LAYOUT_CHECK(StreamStub_write, offsetof(StreamStub, write) == 1 * sizeof(void*));
ZELFS_LAYOUT_CHECK(StreamStub_tell, offsetof(StreamStub, tell) == 2 * sizeof(void*));
ZELFS_LAYOUT_CHECK(StreamStub_seek, offsetof(StreamStub, seek) == 3 * sizeof(void*));
ZELFS_LAYOUT_CHECK(StreamStub_eof, offsetof(StreamStub, eof) == 4 * sizeof(void*));
ZELFS_LAYOUT_CHECK(StreamStub_stream, offsetof(StreamStub, stream) == 5 * sizeof(void*));
ZELFS_LAYOUT_CHECK(zelfsInfo_size, sizeof(zelfsInfo) == 24);
ZELFS_LAYOUT_CHECK(zelfsInfo_size_at, offsetof(zelfsInfo, size) == 0);
ZELFS_LAYOUT_CHECK(zelfsInfo_modifiedNs, offsetof(zelfsInfo, modifiedNs) == 8);
ZELFS_LAYOUT_CHECK(zelfsInfo_type, offsetof(zelfsInfo, type) == 16);
ZELFS_LAYOUT_CHECK(zelfsInfo_readOnly, offsetof(zelfsInfo, readOnly) == 20);
#undef ZELFS_LAYOUT_CHECK

/// \brief Opens a virtual path "name:rest" (a path with no ':' anywhere
/// means "app:" + path) in one of the open modes on the mount's directory.
/// \return a new stub, released by zelFSDeleteStub; null when the path does
/// not resolve, names no file, or the open fails.
ZELFS_API StreamStub* ZELFS_CALL zelFSCreateStub(const char* path, int32_t mode);

/// \brief Closes the stub's file and releases the stub; null does nothing.
/// Data the close could not write is lost in silence:
/// zelFSDeleteStubChecked says so.
ZELFS_API void ZELFS_CALL zelFSDeleteStub(StreamStub* stub);

/// \brief As zelfsFlushFile, for a stub's file. \return false with the code
/// when the data could not be written, and for a null stub or stream.
ZELFS_API zelfsBool ZELFS_CALL zelFSFlushStub(StreamStub* stub);

/// \brief Releases exactly as zelFSDeleteStub does. \return true when the
/// file kept everything written to it; false with the code when a write, or
/// the flush at close, failed; false for null.
ZELFS_API zelfsBool ZELFS_CALL zelFSDeleteStubChecked(StreamStub* stub);

/// \brief The facts of a virtual path, as zelfsGetInfo. \return false when it
/// does not resolve or cannot be asked.
ZELFS_API zelfsBool ZELFS_CALL zelFSGetInfo(const char* virtualPath, zelfsInfo* info);

/// \brief Removes the file, or empty directory, a virtual path names, through
/// a mount made with ZELFS_ALLOW_CHANGES (else ZELFS_ERR_NOT_SUPPORTED).
ZELFS_API zelfsBool ZELFS_CALL zelFSDeletePath(const char* virtualPath);

/// \brief Renames one virtual path to another (ZELFS_REPLACE_EXISTING as for
/// zelfsMoveFile), both through mounts made with ZELFS_ALLOW_CHANGES. Across
/// two mounts it works where the system can rename between their
/// directories; where it cannot, ZELFS_ERR_NOT_SUPPORTED and nothing moves.
ZELFS_API zelfsBool ZELFS_CALL zelFSRenamePath(const char* source, const char* target,
                                               int32_t flags);

/* ---- Version ----------------------------------------------------------- */

/// \brief The loaded library's version, encoded as ZELFS_VERSION is
/// ((major << 16) | (minor << 8) | patch). A host compares it with the
/// ZELFS_VERSION of the header it was built with; a different major version
/// is a different interface.
ZELFS_API uint32_t ZELFS_CALL zelfsGetVersion(void);

/* ---- Function types, for hosts that load the library at run time ------ */

/* One pointer type per export, named after it with "_fn" added, for a host
 * that loads the library with LoadLibrary or dlopen and finds each export by
 * its name with GetProcAddress or dlsym:
 *
 *   zelfsOpenDir_fn openDir =
 *       (zelfsOpenDir_fn)(void (*)(void))GetProcAddress(dll, "zelfsOpenDir");
 *
 * Each has exactly the type of a pointer to its export, calling convention
 * included. (The cast through void (*)(void) keeps GCC's -Wcast-function-type
 * quiet about FARPROC's own type.) */
typedef int32_t(ZELFS_CALL* zelfsGetLastError_fn)(void);
typedef const char*(ZELFS_CALL* zelfsGetErrorText_fn)(int32_t code);
typedef uint32_t(ZELFS_CALL* zelfsGetVersion_fn)(void);
typedef DirHandle*(ZELFS_CALL* zelfsOpenDir_fn)(const char* path);
typedef DirHandle*(ZELFS_CALL* zelfsOpenDirEx_fn)(const char* path, uint32_t flags);
typedef void(ZELFS_CALL* zelfsCloseDir_fn)(DirHandle* dir);
typedef zelfsBool(ZELFS_CALL* zelfsIsFileExist_fn)(DirHandle* dir, const char* path,
                                                   zelfsBool* exists);
typedef zelfsBool(ZELFS_CALL* zelfsIsDirectoryExist_fn)(DirHandle* dir, const char* path,
                                                        zelfsBool* exists);
typedef zelfsBool(ZELFS_CALL* zelfsDeleteDirectory_fn)(DirHandle* dir, const char* path);
typedef zelfsBool(ZELFS_CALL* zelfsDeleteFile_fn)(DirHandle* dir, const char* path);
typedef zelfsBool(ZELFS_CALL* zelfsRenameFile_fn)(DirHandle* dir, const char* source,
                                                  const char* target);
typedef zelfsBool(ZELFS_CALL* zelfsCopyFile_fn)(DirHandle* dir, const char* source,
                                                const char* target, int32_t flags);
typedef zelfsBool(ZELFS_CALL* zelfsMoveFile_fn)(DirHandle* dir, const char* source,
                                                const char* target, int32_t flags);
typedef zelfsBool(ZELFS_CALL* zelfsBeginTrans_fn)(DirHandle* dir);
typedef zelfsBool(ZELFS_CALL* zelfsCommitTrans_fn)(DirHandle* dir);
typedef OpenRecord*(ZELFS_CALL* zelfsCreateFileIndir_fn)(DirHandle* dir, const char* path,
                                                         int32_t mode);
typedef OpenRecord*(ZELFS_CALL* zelfsCreateFile_fn)(const char* path, int32_t mode);
typedef void(ZELFS_CALL* zelfsCloseFile_fn)(OpenRecord* record);
typedef zelfsBool(ZELFS_CALL* zelfsFlushFile_fn)(OpenRecord* record);
typedef zelfsBool(ZELFS_CALL* zelfsCloseFileChecked_fn)(OpenRecord* record);
typedef int32_t(ZELFS_CALL* zelfsRead_fn)(OpenRecord* record, void* buffer, int32_t count);
typedef int32_t(ZELFS_CALL* zelfsWrite_fn)(OpenRecord* record, const void* buffer, int32_t count);
typedef int32_t(ZELFS_CALL* zelfsTell_fn)(OpenRecord* record);
typedef int32_t(ZELFS_CALL* zelfsSeek_fn)(OpenRecord* record, int32_t offset, int32_t origin);
typedef zelfsBool(ZELFS_CALL* zelfsError_fn)(OpenRecord* record);
typedef zelfsBool(ZELFS_CALL* zelfsResize_fn)(OpenRecord* record, int32_t size);
typedef OpenRecord*(ZELFS_CALL* zelfsCreateEnumIndir_fn)(DirHandle* dir, const char* path);
typedef OpenRecord*(ZELFS_CALL* zelfsCreateEnum_fn)(const char* path);
typedef void(ZELFS_CALL* zelfsCloseEnum_fn)(OpenRecord* record);
typedef zelfsBool(ZELFS_CALL* zelfsMoveNext_fn)(OpenRecord* record);
typedef void(ZELFS_CALL* zelfsReset_fn)(OpenRecord* record);
typedef zelfsBool(ZELFS_CALL* zelfsGetName_fn)(OpenRecord* record, char** name);
typedef zelfsBool(ZELFS_CALL* zelfsGetFullName_fn)(OpenRecord* record, char** name);
typedef zelfsBool(ZELFS_CALL* zelfsIsDirectory_fn)(OpenRecord* record);
typedef void(ZELFS_CALL* zelfsFreeString_fn)(char* text);
typedef void(ZELFS_CALL* zelFSInitFileSystem_fn)(void);
typedef void(ZELFS_CALL* zelFSMountPath_fn)(const char* name, const char* sysPath);
typedef void(ZELFS_CALL* zelFSMountPathEx_fn)(const char* name, const char* sysPath,
                                              uint32_t flags);
typedef void(ZELFS_CALL* zelFSUnmountPath_fn)(const char* name);
typedef int32_t(ZELFS_CALL* zelFSZelToSyspath_fn)(const char* path, char* dst, int32_t len);
typedef int32_t(ZELFS_CALL* zelFSCreateDirectory_fn)(const char* path);
typedef StreamStub*(ZELFS_CALL* zelFSCreateStub_fn)(const char* path, int32_t mode);
typedef void(ZELFS_CALL* zelFSDeleteStub_fn)(StreamStub* stub);
typedef zelfsBool(ZELFS_CALL* zelFSFlushStub_fn)(StreamStub* stub);
typedef zelfsBool(ZELFS_CALL* zelFSDeleteStubChecked_fn)(StreamStub* stub);
typedef zelfsBool(ZELFS_CALL* zelfsGetInfo_fn)(DirHandle* dir, const char* path, zelfsInfo* info);
typedef zelfsBool(ZELFS_CALL* zelfsGetFileInfo_fn)(OpenRecord* record, zelfsInfo* info);
typedef zelfsBool(ZELFS_CALL* zelFSGetInfo_fn)(const char* virtualPath, zelfsInfo* info);
typedef zelfsBool(ZELFS_CALL* zelFSDeletePath_fn)(const char* virtualPath);
typedef zelfsBool(ZELFS_CALL* zelFSRenamePath_fn)(const char* source, const char* target,
                                                  int32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* ZELFS_H */
