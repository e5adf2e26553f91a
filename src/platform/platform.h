// The seam between the library and the operating system. Everything above it
// is the same code on every platform; win32.cpp makes the real Windows and C
// runtime calls, posix*.cpp answer the same questions the way Windows does.
// CMake compiles one platform's files.
//
// Paths: every path crosses the seam as zero-terminated UTF-8 with '/'
// separators, already normalised. The Windows side converts it to UTF-16
// inside; the POSIX side hands well-formed text to the system as it is. Text
// that is not well-formed UTF-8 is read on both as Windows reads it: each
// maximal ill-formed subsequence stands for U+FFFD. Names coming back are
// UTF-8 on both.
//
// Failure: a seam call that fails records the library's code for its cause
// as the calling thread's code (ThreadError, what zelfsGetLastError gives)
// and returns its failure result. Each platform takes the code from one
// table of its native errors: Win32 error codes on Windows (win32.cpp),
// errno values on POSIX (posix_errors.cpp). A call that succeeds leaves the
// code alone, and so does a listing that ends. The code stays until another
// failure records one, so a caller may read it after its own clean-up; a
// caller that asks a question whose failure is an answer (is the path
// there?) and then succeeds puts back the code it had (zelfs::KeepError),
// since a host's call that succeeds leaves the code as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/zstring_view.h"
#include "zelfs_errors.h"

namespace zelfs::platform {

/// The attribute word of a failed query (GetFileAttributesW's failure value).
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;
/// The directory bit of an attribute word.
constexpr std::uint32_t kDirectoryAttribute = 0x10u;
/// The attribute word given to a plain file.
constexpr std::uint32_t kNormalFileAttribute = 0x20u;

/// The existence questions' answer from an attribute word: something is
/// there, and it is a directory exactly when one was asked for.
constexpr bool IsThereAs(std::uint32_t attributes, bool directory) {
  return attributes != kInvalidAttributes && ((attributes & kDirectoryAttribute) != 0) == directory;
}

/// The calling thread's library error code, as zelfsGetLastError gives it;
/// ZELFS_OK (0) until something sets it. Neither call allocates or fails,
/// and neither changes the system's own last error (errno, GetLastError).
std::int32_t ThreadError() noexcept;
void SetThreadError(std::int32_t code) noexcept;

/// Records code as the thread's and gives result, in one step: the way a
/// seam function, and the library above it, fails
/// (`return Fail(ZELFS_ERR_OUTSIDE_ROOT, kNoFile);`).
template <typename Result>
Result Fail(std::int32_t code, Result result) noexcept {
  SetThreadError(code);
  return result;
}

/// Converts inBytes bytes of UTF-8 into UTF-16, as MultiByteToWideChar with
/// code page 65001 and flags 0: never rejects; each maximal ill-formed
/// subsequence becomes one U+FFFD. Writes at most outCapacity units (no
/// terminator is added) and returns the number written, or 0 when the output
/// does not fit or the input is empty. inBytes units always fit.
int Utf8ToUtf16(const char* in, int inBytes, char16_t* out, int outCapacity) noexcept;

/// Converts inUnits UTF-16 units into UTF-8, as WideCharToMultiByte with code
/// page 65001, flags 0 and no default character: a lone surrogate becomes
/// EF BF BD. Writes at most outCapacity bytes (no terminator) and returns the
/// number written, or 0 when the output does not fit or the input is empty.
/// 3 * inUnits bytes always fit.
int Utf16ToUtf8(const char16_t* in, int inUnits, char* out, int outCapacity) noexcept;

/// How the names of a path are matched: as the file system here matches
/// them, or as Windows does, without regard to case (for a handle or mount
/// that asks for it). Windows matches so already, so there the two are one.
/// Ignoring case costs nothing while the path exists as written: only a
/// level that does not is looked for in its directory.
enum class Matching : unsigned char { kSystem, kIgnoreCase };

/// The attribute word of a path, as GetFileAttributesW: kInvalidAttributes
/// when the path cannot be queried (missing, empty, a file followed by '/');
/// otherwise kDirectoryAttribute set exactly for directories. A trailing '/'
/// on a directory is accepted.
std::uint32_t PathAttributes(ZStringView path, Matching matching = Matching::kSystem);

/// The existence question: *exists says whether path names a directory
/// (directory true) or a file (false), as PathAttributes would find it.
/// Always answers (true), and leaves the thread's code as it was whatever
/// the answer: its "no" is an answer, not a failure. The answer is made
/// here, so that a back-end hands it on by a tail call.
bool ProbeExists(ZStringView path, Matching matching, bool directory, bool* exists);

/// Creates exactly one directory, as CreateDirectoryW with default security.
/// False when it exists (as anything; ZELFS_ERR_ALREADY_EXISTS), when a parent is missing
/// or not a directory, or on any other failure. Trailing '/' is accepted.
/// Ignoring case, a directory whose name differs only in case exists already.
bool MakeDirectory(ZStringView path, Matching matching = Matching::kSystem);

/// The path as the system finds it: ignoring case, each level that exists in
/// another case written as it is on disk (the exact name if present, else
/// the first in byte order); otherwise, and always on Windows, the path
/// itself. Appended to out. False (code recorded, out unchanged) when a
/// directory on the way exists but cannot be scanned for the case.
bool ResolvePath(const char* path, Matching matching, std::string& out);

/// The form of a system path a host must hand to the system's own calls,
/// when that is not the path itself: on Windows, a path whose full form
/// reaches 248 UTF-16 units is given in the \\?\ form (absolute, with
/// backslashes), which Windows takes without the long-path opt-in. True with
/// that form in out; false (out untouched) when the path itself serves, and
/// always on POSIX.
bool LongHostPath(ZStringView path, std::string& out);

/// Whether a system path that starts with start and has length bytes in all
/// may need LongHostPath's form: never on POSIX; on Windows when it is 248
/// bytes or more (a UTF-8 byte makes at most one UTF-16 unit) or relative
/// (its full form may reach it). A quick test, for callers that skip the
/// conversion when it cannot be needed.
bool MayNeedLongForm(std::string_view start, std::size_t length) noexcept;

// ---- The process's lock ------------------------------------------------------
//
// One reader-writer lock, the system's own light kind: an SRWLOCK on
// Windows; natively a pthread_rwlock_t of the kind that lets a waiting
// writer in before readers that come after it, so threads that read without
// pause cannot keep a writer out for ever. Its state is constant data of the
// platform file, in place before the library's first call on any thread, and
// it is never destroyed, so taking it needs no set-up that two threads could
// race for, even while the process ends. Many threads may hold the shared
// side at once, or one thread the exclusive side. It is not recursive: a
// thread that holds either side must not take it again (a second shared hold
// can wait for ever behind a writer queued after the first). It is released
// on the thread that took it. None of these calls fails, allocates or
// records a code.

/// The lock, defined by the platform file.
struct SharedLock;

/// The library's one process-wide lock: it guards the state every thread of
/// the host shares (the table of mounted names). An object, not a call, so
/// taking it costs no more than the system's own call.
extern SharedLock processLock;

void LockShared(SharedLock& lock) noexcept;
void UnlockShared(SharedLock& lock) noexcept;
void LockExclusive(SharedLock& lock) noexcept;
/// Takes the exclusive side only when no thread holds either side; true when
/// it did.
bool TryLockExclusive(SharedLock& lock) noexcept;
void UnlockExclusive(SharedLock& lock) noexcept;

/// Holds the shared side for its life.
class SharedHold {
 public:
  explicit SharedHold(SharedLock& lock) noexcept : lock_(lock) { LockShared(lock_); }
  ~SharedHold() { UnlockShared(lock_); }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;

 private:
  SharedLock& lock_;
};

/// Holds the exclusive side for its life.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(SharedLock& lock) noexcept : lock_(lock) { LockExclusive(lock_); }
  ~ExclusiveHold() { UnlockExclusive(lock_); }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;

 private:
  SharedLock& lock_;
};

/// An open file of the system: a descriptor on POSIX, a HANDLE on Windows;
/// kNoFile while none is open.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

/// What an open asks for, as bits: the C mode texts "rb" kOpenRead, "wb"
/// kOpenWrite | kOpenCreate | kOpenTruncate, "ab" kOpenWrite | kOpenCreate |
/// kOpenAppend, and each '+' both kOpenRead and kOpenWrite.
enum OpenBits : unsigned {
  kOpenRead = 1u,
  kOpenWrite = 2u,
  kOpenCreate = 4u,
  kOpenTruncate = 8u,
  kOpenAppend = 16u,
};

/// How an append stream tells its position, as each platform's C runtime
/// told it before the library buffered its streams itself (hosts saw each
/// answer, and still do). True on POSIX: one opened only to append ("ab")
/// stands at the file's end before its first write, and any append stream
/// that has written tells the file's end with what waits to be written
/// after it. False on Windows: the stream stands at 0 until a write
/// reaches the file, and tells its own position with what waits after it.
#ifdef _WIN32
constexpr bool kAppendTellsTheEnd = false;
#else
constexpr bool kAppendTellsTheEnd = true;
#endif

/// Opens a zero-terminated path as _wfopen opens it for those flags, with
/// the sharing the C runtime gives (others may read and write it too): a
/// missing file fails unless kOpenCreate; kOpenTruncate empties it. A
/// directory is refused in every mode (ZELFS_ERR_IS_A_DIRECTORY). The file is not
/// inherited by child processes the host starts. kNoFile on failure, with
/// nothing left open. Ignoring case, a writing open finds an existing file
/// whose name differs only in case instead of creating a second one.
FileHandle OpenFileHandle(ZStringView path, unsigned flags, Matching matching = Matching::kSystem);

/// Reads up to count bytes at a position from the file's start: the bytes
/// read, 0 at or past the end, -1 on failure. pointer is where the caller
/// last left the file's own pointer (0 after the open, -1 when unknown); a
/// platform that reads at its pointer moves it only when it is elsewhere
/// (under Wine a read at a given offset costs a round trip to its server),
/// and updates pointer. POSIX reads at the position and leaves it alone.
std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::int64_t position,
                        std::int64_t& pointer) noexcept;

/// Writes count bytes at a position, or at the end of the file when the
/// position is -1 (an append: the file's end as it is when written), with
/// pointer as ReadFileAt has it. Writes everything or fails: count, or -1
/// when not all went in.
std::int64_t WriteFileAt(FileHandle file, const void* buffer, std::size_t count,
                         std::int64_t position, std::int64_t& pointer) noexcept;

/// The file's size in bytes, -1 on failure.
std::int64_t FileHandleSize(FileHandle file) noexcept;

/// Closes a file from OpenFileHandle; 0, or -1 when the system reports a
/// failure (written data it could not keep).
int CloseFileHandle(FileHandle file) noexcept;

/// One entry of a directory listing: the attribute word (kDirectoryAttribute
/// set for directories) and the name in UTF-8, never cut short and
/// zero-terminated, held by the listing until its next FindNext or its
/// FindClose. A listing gives only names that, handed back to the library,
/// name the same entry: names that cannot (ill-formed UTF-8 or a backslash on
/// POSIX, a lone surrogate on Windows) are left out.
struct FindEntry {
  std::uint32_t attributes = 0;
  const char* name = "";
  std::size_t size = 0;  // the name's bytes, its terminator left out
};

/// A listing handle; kNoFind while none is open.
using FindHandle = std::intptr_t;
constexpr FindHandle kNoFind = -1;

/// Starts a listing on a pattern "directory/name",
/// where the name part may hold '*' and '?' and matches as the Windows
/// runtime's _findfirst does ("*.*" matches every name, "x.*" also matches
/// "x"). Returns kNoFind when the directory cannot be listed or nothing
/// matches; otherwise fills entry with the first match. "." and ".." may be
/// among the entries. Entries come in the platform's own order.
FindHandle FindFirst(const char* pattern, FindEntry& entry, Matching matching = Matching::kSystem);

/// Fills entry with the next match; false when there is none (and on every
/// call after that).
bool FindNext(FindHandle find, FindEntry& entry);

/// Ends a listing from FindFirst.
void FindClose(FindHandle find);

// ---- Paths kept beneath a root ---------------------------------------------
//
// A confined handle resolves every path from an anchor, its root held as the
// system knows it, and refuses (ZELFS_ERR_OUTSIDE_ROOT) a path whose resolution leaves
// it: a symbolic link or reparse point on the way, or at the end, that leads
// out. The decision is made on the object reached: on POSIX openat2 with
// RESOLVE_BENEATH from the root's descriptor (or, where the kernel lacks it,
// a walk that refuses every link); on Windows each level opened beneath the
// one above, from the root's handle, and checked by its own handle (its
// final path, compared with the root's) before the next is opened beneath
// it; a file is made beneath its checked directory and truncated on its
// checked handle, and removals and renames act on the name's own handle.
// Listings check their directory by its final path first. A name on the
// way that opens as nothing (a link to a missing target) is refused. A
// listing beneath an anchor leaves out the entries that lead out or
// nowhere. The caller has already refused a ".." that climbs out in the
// text. Relative paths below are relative to the anchor; a leading '/' is
// the anchor itself.

/// An anchor; released by CloseAnchor.
struct Anchor;

/// Opens an anchor on an existing directory; null on failure.
Anchor* OpenAnchor(const char* root);
/// A second anchor on the same directory, for a listing that may outlive the
/// handle; null on failure.
Anchor* CopyAnchor(const Anchor& anchor);
void CloseAnchor(Anchor* anchor) noexcept;

/// PathAttributes of a path beneath the anchor.
std::uint32_t PathAttributesBeneath(const Anchor& anchor, const char* rel);
/// MakeDirectory of a path beneath the anchor.
bool MakeDirectoryBeneath(const Anchor& anchor, const char* rel);
/// OpenFileHandle of a path beneath the anchor.
FileHandle OpenFileHandleBeneath(const Anchor& anchor, const char* rel, unsigned flags);
/// FindFirst of a pattern ("directory/name") beneath the anchor.
FindHandle FindFirstBeneath(const Anchor& anchor, const char* pattern, FindEntry& entry);

// ---- Changes and facts -----------------------------------------------------
//
// These take an anchor or none: with an anchor, path is relative to it and
// kept beneath it as above (a link leading out, on the way or at the end, is
// refused with ZELFS_ERR_OUTSIDE_ROOT); without one, path is a system path. Case is
// already resolved by the caller. Each answers as Windows does: a read-only
// file (no write permission bit on POSIX) is neither removed nor replaced
// (ZELFS_ERR_PERMISSION_DENIED), and nothing is replaced unless asked.

/// What a path or an open file is, as GetFileAttributesExW tells it.
struct FileFacts {
  enum class Kind : unsigned char { kFile, kDirectory, kOther };
  std::int64_t size = 0;        // bytes; 0 for anything but a plain file
  std::int64_t modifiedNs = 0;  // last write, nanoseconds since 1970-01-01 UTC
  Kind kind = Kind::kFile;
  bool readOnly = false;  // the system refuses writes to it
};

/// The facts of what path names, links followed; false when it
/// cannot be asked.
bool StatPath(const Anchor* anchor, const char* path, FileFacts& facts);
/// The facts of an open file, as the system has it (the caller hands over
/// what it wrote first).
bool StatFile(FileHandle file, FileFacts& facts);

/// Removes a file (a link itself, not its target); a directory is refused
/// (ZELFS_ERR_IS_A_DIRECTORY).
bool RemoveFile(const Anchor* anchor, const char* path);
/// Removes an empty directory; one with entries is refused
/// (ZELFS_ERR_NOT_EMPTY), a file too (ZELFS_ERR_NOT_FOUND, as a missing
/// level: the caller tells a file apart).
bool RemoveEmptyDirectory(const Anchor* anchor, const char* path);
/// Renames a file or directory. Without replace an existing target is never
/// replaced (ZELFS_ERR_ALREADY_EXISTS), even for an instant; with it a file replaces an
/// existing file in one step, written through to the disk on Windows, where
/// a target held open by another process (scanners, indexers) is retried
/// for about a second. Between two places the system cannot rename across,
/// ZELFS_ERR_NOT_SUPPORTED.
bool RenamePath(const Anchor* anchor, const char* source, const char* target, bool replace);
/// Syncs the directory's entries to the disk where the system needs it
/// (POSIX: fsync on the directory); true where it has nothing to do.
bool SyncDirectory(const Anchor* anchor, const char* path);

/// Sets an open file to size bytes (the caller has handed over what it
/// wrote); 0 on success, -1 on failure. The file's own pointer may
/// move.
int ResizeFile(FileHandle file, std::int64_t size) noexcept;
/// Makes an open file durable (fsync / FlushFileBuffers); 0 on success, -1
/// on failure.
int SyncFile(FileHandle file) noexcept;

}  // namespace zelfs::platform
