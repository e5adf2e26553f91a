// The seam on POSIX systems: our own code answering the library's questions
// the way the Windows calls do, over stat, mkdir, stdio and readdir. It
// follows the host's file system (case-sensitive names, the kernel's '..');
// it matches Windows where the library's behaviour depends on the answer.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/small_buffer.h"
#include "platform/platform.h"
#include "platform/posix_text.h"
#include "zelfs_errors.h"

namespace zelfs::platform {
namespace {

// The longest name Windows takes, in UTF-16 units.
constexpr std::size_t kLongestName = 255;

// The text a system call gets for a path: the path itself when it is
// well-formed UTF-8, which most are; otherwise a repaired copy, so that
// ill-formed bytes name what they name on Windows.
class NativePath {
 public:
  explicit NativePath(ZStringView path) : text_(path.c_str()), size_(path.size()) {
    const std::string_view given(path);
    if (IsWellFormedUtf8(given)) return;
    RepairUtf8(given, repaired_);
    text_ = repaired_.c_str();
    size_ = repaired_.size();
  }
  NativePath(const NativePath&) = delete;
  NativePath& operator=(const NativePath&) = delete;

  const char* c_str() const { return text_; }
  bool empty() const { return *text_ == 0; }

  /// False (errno ENAMETOOLONG) for a path Windows would find too long
  /// where this system might say something else first: a name of more than
  /// 255 UTF-16 units. Also for one of PATH_MAX bytes or more, which the
  /// system refuses whole; asked here so that both targets decide "too long"
  /// before any call. A name has at least as many bytes as units, so only a
  /// level of more than 255 bytes is counted.
  bool Fits() const {
    // A path of at most 255 bytes holds no level longer than that.
    if (size_ <= kLongestName) return true;
    bool fits = size_ < PATH_MAX;
    const char* const end = text_ + size_;
    for (const char* at = text_; fits && at < end;) {
      const void* found = std::memchr(at, '/', static_cast<std::size_t>(end - at));
      const char* slash = found ? static_cast<const char*>(found) : end;
      if (static_cast<std::size_t>(slash - at) > kLongestName)
        fits = Units(at, slash) <= kLongestName;
      at = slash + 1;
    }
    if (!fits) errno = ENAMETOOLONG;
    return fits;
  }

 private:
  // The UTF-16 units of well-formed UTF-8: one per lead byte, two for a
  // character of four bytes.
  static std::size_t Units(const char* at, const char* end) {
    std::size_t units = 0;
    for (; at < end; ++at) {
      const auto byte = static_cast<unsigned char>(*at);
      if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
  }

  const char* text_;
  std::size_t size_;
  SmallBuffer<char, 256> repaired_;
};

std::uint32_t AttributesOf(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? kDirectoryAttribute : kNormalFileAttribute;
}

int OpenBeneath(const Anchor& anchor, const char* rel, int flags, mode_t mode);

// A listing reads the directory's entries in blocks into its own buffer
// (getdents64 on Linux, one call per block) and hands out names where they
// lie there.
struct Listing {
  int fd = -1;
  const Anchor* anchor = nullptr;  // beneath which the directory was opened, if any
  std::string dirPath;             // ends in '/'; the directory as opened
  std::string pattern;
  bool matchAll = false;
  bool ignoreCase = false;
  bool done = false;
#ifdef __linux__
  std::size_t at = 0;    // the next record in the block
  std::size_t held = 0;  // the block's bytes
  alignas(8) char block[32768];
#else
  DIR* dir = nullptr;
#endif
  ~Listing() {
#ifdef __linux__
    if (fd >= 0) close(fd);
#else
    if (dir) closedir(dir);
#endif
  }
};

// The next raw entry: its name and its type as the directory gives it;
// false at the end (or when the directory cannot be read further).
bool NextRaw(Listing& listing, const char*& name, unsigned char& type) {
#ifdef __linux__
  if (listing.at >= listing.held) {
    const long got = syscall(SYS_getdents64, listing.fd, listing.block, sizeof listing.block);
    if (got <= 0) return false;
    listing.at = 0;
    listing.held = static_cast<std::size_t>(got);
  }
  // A record: 8 bytes inode, 8 offset, 2 record length, 1 type, the name.
  const char* record = listing.block + listing.at;
  unsigned short length;
  std::memcpy(&length, record + 16, sizeof length);
  type = static_cast<unsigned char>(record[18]);
  name = record + 19;
  listing.at += length;
  return true;
#else
  dirent* found = readdir(listing.dir);
  if (!found) return false;
  name = found->d_name;
  type = found->d_type;
  return true;
#endif
}

// Reads entries until one matches; false at the end.
bool NextEntry(Listing& listing, FindEntry& entry) {
  if (listing.done) return false;
  const char* found;
  unsigned char type;
  while (NextRaw(listing, found, type)) {
    if (!listing.matchAll && !MatchName(listing.pattern, found, listing.ignoreCase)) continue;
    // A name handed back is read as UTF-8 with '\\' as '/': a name that is
    // not well-formed, or holds a backslash, would name another entry (and a
    // writing open would truncate that one), so it is not handed out.
    const std::string_view name(found);
    if (!IsPlainName(name) &&
        (name.find('\\') != std::string_view::npos || !IsWellFormedUtf8(name)))
      continue;
    std::uint32_t attributes;
    if (type == DT_DIR) {
      attributes = kDirectoryAttribute;
    } else if (type != DT_UNKNOWN && type != DT_LNK) {
      attributes = kNormalFileAttribute;
    } else if (listing.anchor) {
      // Beneath an anchor a link is followed as every path is: one that
      // leads out of the root, or nowhere, is left out.
      const std::string rel = listing.dirPath + found;
      const int fd = OpenBeneath(*listing.anchor, rel.c_str(), O_PATH, 0);
      if (fd < 0) continue;
      struct stat info;
      const bool known = fstat(fd, &info) == 0;
      close(fd);
      if (!known) continue;
      attributes = AttributesOf(info);
    } else {
      // No type from the directory, or a link to follow: a dangling link is
      // left out, as Windows leaves it out.
      struct stat info;
      if (fstatat(listing.fd, found, &info, 0) != 0) continue;
      attributes = AttributesOf(info);
    }
    entry.attributes = attributes;
    entry.name = found;
    entry.size = name.size();
    return true;
  }
  listing.done = true;
  return false;
}

}  // namespace

// glibc's writer-preferring kind: its default lets new readers in while a
// writer waits, so sixteen threads resolving without pause would keep a mount
// out for ever. Elsewhere the default kind is what there is.
#ifdef PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP
#define ZELFS_RWLOCK_INITIALIZER PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP
#else
#define ZELFS_RWLOCK_INITIALIZER PTHREAD_RWLOCK_INITIALIZER
#endif

struct SharedLock {
  pthread_rwlock_t lock;
};

// Constant-initialised, never destroyed.
SharedLock processLock = {ZELFS_RWLOCK_INITIALIZER};

// The calls' only failures are a thread taking a side it holds and a count of
// readers past anything a process reaches: the lock's contract rules out both.
void LockShared(SharedLock& lock) noexcept { pthread_rwlock_rdlock(&lock.lock); }
void UnlockShared(SharedLock& lock) noexcept { pthread_rwlock_unlock(&lock.lock); }
void LockExclusive(SharedLock& lock) noexcept { pthread_rwlock_wrlock(&lock.lock); }
bool TryLockExclusive(SharedLock& lock) noexcept {
  return pthread_rwlock_trywrlock(&lock.lock) == 0;
}
void UnlockExclusive(SharedLock& lock) noexcept { pthread_rwlock_unlock(&lock.lock); }

namespace {
// The thread's error code: a plain int, so reading or setting it never
// allocates.
thread_local std::int32_t threadError = ZELFS_OK;
}  // namespace

std::int32_t ThreadError() noexcept { return threadError; }

void SetThreadError(std::int32_t code) noexcept { threadError = code; }

namespace {
// Ignoring case, a path that is not there as written is looked for level by
// level; one that is costs nothing more.
bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// The attributes of a path missing as written, found ignoring case; errno
// as it was when nothing is found.
std::uint32_t AttributesIgnoringCase(const char* native) {
  const int cause = errno;
  SmallBuffer<char, 256> resolved;
  const CaseResolution found = ResolveCase(native, resolved);
  if (found == CaseResolution::kFailed) return kInvalidAttributes;
  struct stat info;
  if (found == CaseResolution::kChanged && stat(resolved.c_str(), &info) == 0)
    return AttributesOf(info);
  errno = cause;
  return kInvalidAttributes;
}

// The attributes of a path as the system finds it.
std::uint32_t StatAttributes(const char* native, Matching matching) {
  struct stat info;
  if (stat(native, &info) == 0) return AttributesOf(info);
  return matching == Matching::kIgnoreCase && Missing(errno) ? AttributesIgnoringCase(native)
                                                             : kInvalidAttributes;
}

// A path that may need repairing or hold a level too long, apart: its
// NativePath's buffer would otherwise widen the frame of every question.
__attribute__((noinline)) std::uint32_t ProbeAsRepaired(ZStringView path, Matching matching) {
  NativePath native(path);
  if (!native.Fits()) return kInvalidAttributes;
  if (native.empty()) {
    errno = ENOENT;
    return kInvalidAttributes;
  }
  return StatAttributes(native.c_str(), matching);
}

// PathAttributes without recording: a "no" leaves errno saying why. Most
// paths are short and well-formed, and go to the system as written.
std::uint32_t ProbeAttributes(ZStringView path, Matching matching) {
  if (!path.empty() && path.size() <= kLongestName && IsWellFormedUtf8(path))
    return StatAttributes(path.c_str(), matching);
  return ProbeAsRepaired(path, matching);
}

}  // namespace

bool ProbeExists(ZStringView path, Matching matching, bool directory, bool* exists) {
  *exists = IsThereAs(ProbeAttributes(path, matching), directory);
  return true;
}

std::uint32_t PathAttributes(ZStringView path, Matching matching) {
  const std::uint32_t attributes = ProbeAttributes(path, matching);
  return attributes != kInvalidAttributes ? attributes : FailWithErrno(kInvalidAttributes);
}

bool MakeDirectory(ZStringView path, Matching matching) {
  NativePath native(path);
  if (!native.Fits()) return FailWithErrno(false);
  if (native.empty()) {
    errno = ENOENT;
    return FailWithErrno(false);
  }
  if (matching == Matching::kSystem)
    return mkdir(native.c_str(), 0777) == 0 || FailWithErrno(false);
  // A level in another case is the level: resolved first, the directory is
  // made (or found to exist) where the system finds it.
  SmallBuffer<char, 256> resolved;
  if (ResolveCase(native.c_str(), resolved) == CaseResolution::kFailed) return FailWithErrno(false);
  return mkdir(resolved.c_str(), 0777) == 0 || FailWithErrno(false);
}

bool ResolvePath(const char* path, Matching matching, std::string& out) {
  if (matching == Matching::kIgnoreCase) {
    NativePath native(path);
    SmallBuffer<char, 256> resolved;
    const CaseResolution found = ResolveCase(native.c_str(), resolved);
    if (found == CaseResolution::kFailed) return FailWithErrno(false);
    if (found == CaseResolution::kChanged) {
      out.append(resolved.view());
      return true;
    }
  }
  out.append(path);
  return true;
}

bool LongHostPath(ZStringView, std::string&) { return false; }

bool MayNeedLongForm(std::string_view, std::size_t) noexcept { return false; }

namespace {

// The open(2) flags of a request.
int SystemFlags(unsigned flags) {
  int system = (flags & kOpenWrite) ? ((flags & kOpenRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (flags & kOpenCreate) system |= O_CREAT;
  if (flags & kOpenTruncate) system |= O_TRUNC;
  if (flags & kOpenAppend) system |= O_APPEND;
  return system | O_CLOEXEC;
}

// Refuses a directory, as Windows refuses one in every mode. A writing open
// of one fails in the system already (EISDIR); only a reading one can open
// it, and the open descriptor is checked, leaving no window between test and
// open. On Linux the kernel's own file layer answers FIONREAD for a regular
// file (no file system, driver or data is involved: nothing is read, no
// access time or watch is touched), pipes and terminals answer it too, and
// a directory never does; the question costs what an empty system call
// costs, less than half an fstat. What does not answer (a directory, most
// devices) is asked with fstat.
int RefuseDirectory(int fd, unsigned flags) {
  if (fd < 0 || (flags & kOpenWrite)) return fd;
#ifdef __linux__
  int waiting;
  if (ioctl(fd, FIONREAD, &waiting) == 0) return fd;
#endif
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  if (known && !S_ISDIR(info.st_mode)) return fd;
  const int cause = known ? EISDIR : errno;
  close(fd);
  errno = cause;
  return -1;
}

}  // namespace

FileHandle OpenFileHandle(ZStringView path, unsigned flags, Matching matching) {
  NativePath native(path);
  if (!native.Fits()) return FailWithErrno(kNoFile);
  if (native.empty()) {
    errno = ENOENT;
    return FailWithErrno(kNoFile);
  }
  const int system = SystemFlags(flags);
  if (matching == Matching::kSystem) {
    const int fd = RefuseDirectory(open(native.c_str(), system, 0666), flags);
    return fd < 0 ? FailWithErrno(kNoFile) : fd;
  }
  // Ignoring case, nothing is created before a file in another case has
  // been looked for: the first open only finds what is there as written.
  int fd = open(native.c_str(), system & ~O_CREAT);
  if (fd < 0 && Missing(errno)) {
    const int cause = errno;
    SmallBuffer<char, 256> resolved;
    const CaseResolution found = ResolveCase(native.c_str(), resolved);
    if (found == CaseResolution::kFailed) return FailWithErrno(kNoFile);
    // What is found in another case answers for itself: a directory there
    // is a directory, as it is in the right case. A directory that cannot
    // be scanned is no proof that no other case exists: nothing is made.
    if (found == CaseResolution::kChanged || (system & O_CREAT))
      fd = open(resolved.c_str(), system, 0666);
    else
      errno = cause;
  }
  fd = RefuseDirectory(fd, flags);
  return fd < 0 ? FailWithErrno(kNoFile) : fd;
}

std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::int64_t position,
                        std::int64_t& /*pointer*/) noexcept {
  const int fd = static_cast<int>(file);
  for (;;) {
    ssize_t got = pread(fd, buffer, count, static_cast<off_t>(position));
    if (got < 0 && errno == ESPIPE) got = read(fd, buffer, count);  // a pipe or terminal
    if (got >= 0) return static_cast<std::int64_t>(got);
    if (errno != EINTR) return FailWithErrno(-1);
  }
}

std::int64_t WriteFileAt(FileHandle file, const void* buffer, std::size_t count,
                         std::int64_t position, std::int64_t& /*pointer*/) noexcept {
  const int fd = static_cast<int>(file);
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // An append goes through write(2): the descriptor has O_APPEND, so the
    // system puts each piece at the end as it stands.
    ssize_t put = position < 0 ? write(fd, bytes + done, count - done)
                               : pwrite(fd, bytes + done, count - done,
                                        static_cast<off_t>(position) + static_cast<off_t>(done));
    if (put < 0 && errno == ESPIPE) put = write(fd, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      return put == 0 ? Fail(ZELFS_ERR_NO_SPACE, -1) : FailWithErrno(-1);
    }
    done += static_cast<std::size_t>(put);
  }
  return static_cast<std::int64_t>(count);
}

std::int64_t FileHandleSize(FileHandle file) noexcept {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return FailWithErrno(-1);
  return static_cast<std::int64_t>(info.st_size);
}

// A descriptor is released even when close reports a failure (EINTR
// included): it is never closed twice.
int CloseFileHandle(FileHandle file) noexcept {
  return close(static_cast<int>(file)) == 0 || errno == EINTR ? 0 : FailWithErrno(-1);
}

namespace {
FindHandle StartListing(std::string dirPath, const char* namePattern, const Anchor* anchor,
                        Matching matching, FindEntry& entry);
}  // namespace

// ---- Paths kept beneath a root ---------------------------------------------

struct Anchor {
  int fd = -1;  // the root, opened O_PATH
};

namespace {

// Without openat2 (an older kernel, or valgrind, which does not know the
// call): the same resolution done here, one level at a time from the anchor.
// Each level is looked at without following it; a link's target is walked
// in its place, and one that is absolute or climbs above the anchor is
// refused, as RESOLVE_BENEATH refuses it. Every open is made with
// O_NOFOLLOW, so a link swapped in after the look is refused, not followed.
int WalkBeneath(int root, const char* rel, int flags, mode_t mode) {
  // The anchor (a copy) and each level opened below it, closed however the
  // walk ends, a throw from a level's text included. A slot is made before
  // each descriptor is opened, so none is lost to a failed allocation.
  struct Held {
    std::vector<int> fds;
    void CloseAll() {
      const int cause = errno;
      for (int fd : fds) close(fd);
      fds.clear();
      errno = cause;
    }
    ~Held() { CloseAll(); }
  } held;
  std::vector<int>& dirs = held.fds;
  const auto closeAll = [&held] { held.CloseAll(); };
  dirs.push_back(-1);
  dirs.back() = fcntl(root, F_DUPFD_CLOEXEC, 0);
  if (dirs.back() < 0) {
    dirs.pop_back();
    return -1;
  }
  std::vector<std::string> pending;  // the levels still to walk, last first
  const auto push = [&pending](std::string_view text) {
    std::vector<std::string> levels;
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t slash = text.find('/', at);
      if (slash == std::string_view::npos) slash = text.size();
      levels.emplace_back(text.substr(at, slash - at));
      at = slash + 1;
    }
    pending.insert(pending.end(), levels.rbegin(), levels.rend());
  };
  push(rel);
  int links = 0;
  while (!pending.empty()) {
    const std::string level = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (level.empty() || level == ".") {
      if (!last) continue;
    } else if (level == "..") {
      if (dirs.size() == 1) {
        closeAll();
        errno = EXDEV;
        return -1;
      }
      close(dirs.back());
      dirs.pop_back();
      if (!last) continue;
    }
    const char* name = level.empty() || level == "." || level == ".." ? "." : level.c_str();
    struct stat info;
    if (fstatat(dirs.back(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      char target[4096];
      const ssize_t length = readlinkat(dirs.back(), name, target, sizeof target - 1);
      if (length <= 0 || target[0] == '/' || ++links > 40) {
        closeAll();
        errno = length > 0 && target[0] != '/' ? ELOOP : EXDEV;
        return -1;
      }
      push(std::string_view(target, static_cast<std::size_t>(length)));
      continue;
    }
    if (last) {
      const int fd = openat(dirs.back(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
      const int cause = errno == ELOOP ? EXDEV : errno;
      closeAll();
      errno = cause;
      return fd;
    }
    dirs.reserve(dirs.size() + 1);
    const int next = openat(dirs.back(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int cause = errno == ELOOP ? EXDEV : errno;
      closeAll();
      errno = cause;
      return -1;
    }
    dirs.push_back(next);
  }
  // Only "" or "." levels: the anchor itself.
  const int fd = openat(dirs.back(), ".", flags | O_CLOEXEC, mode);
  closeAll();
  return fd;
}

}  // namespace

namespace {
int OpenBeneath(const Anchor& anchor, const char* rel, int flags, mode_t mode) {
  while (*rel == '/') ++rel;
  if (!*rel) rel = ".";
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const long fd = syscall(SYS_openat2, anchor.fd, rel, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EAGAIN) continue;  // a rename elsewhere raced the walk
    if (errno != ENOSYS && errno != EPERM) return -1;
    break;  // no openat2 here (or a sandbox forbids it): walk instead
  }
#endif
  return WalkBeneath(anchor.fd, rel, flags, mode);
}
}  // namespace

Anchor* OpenAnchor(const char* root) {
  NativePath native(root);
  if (!native.Fits()) return FailWithErrno(nullptr);
  const int fd = open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(nullptr);
  Anchor* anchor = new (std::nothrow) Anchor;
  if (!anchor) {
    close(fd);
    errno = ENOMEM;
    return FailWithErrno(nullptr);
  }
  anchor->fd = fd;
  return anchor;
}

Anchor* CopyAnchor(const Anchor& anchor) {
  const int fd = fcntl(anchor.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return FailWithErrno(nullptr);
  Anchor* copy = new (std::nothrow) Anchor;
  if (!copy) {
    close(fd);
    errno = ENOMEM;
    return FailWithErrno(nullptr);
  }
  copy->fd = fd;
  return copy;
}

void CloseAnchor(Anchor* anchor) noexcept {
  if (!anchor) return;
  close(anchor->fd);
  delete anchor;
}

std::uint32_t PathAttributesBeneath(const Anchor& anchor, const char* rel) {
  NativePath native(rel);
  if (!native.Fits()) return FailWithErrno(kInvalidAttributes);
  const int fd = OpenBeneath(anchor, native.c_str(), O_PATH, 0);
  if (fd < 0) return FailWithErrno(kInvalidAttributes);
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  const int cause = errno;
  close(fd);
  errno = cause;
  return known ? AttributesOf(info) : FailWithErrno(kInvalidAttributes);
}

bool MakeDirectoryBeneath(const Anchor& anchor, const char* rel) {
  NativePath native(rel);
  if (!native.Fits()) return FailWithErrno(false);
  std::string path(native.c_str());
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    errno = EEXIST;  // the anchor itself
    return FailWithErrno(false);
  }
  const int dir = OpenBeneath(anchor, parent.c_str(), O_PATH | O_DIRECTORY, 0);
  if (dir < 0) return FailWithErrno(false);
  const bool made = mkdirat(dir, name.c_str(), 0777) == 0;
  const int cause = errno;
  close(dir);
  errno = cause;
  return made || FailWithErrno(false);
}

FileHandle OpenFileHandleBeneath(const Anchor& anchor, const char* rel, unsigned flags) {
  NativePath native(rel);
  if (!native.Fits()) return FailWithErrno(kNoFile);
  const int fd = OpenBeneath(anchor, native.c_str(), SystemFlags(flags), 0666);
  if (fd < 0) {
    // The open may fail for another reason first ("link/" is a directory to
    // a writing open): where the path leads out, that is what is said.
    const int cause = errno;
    const int probe = cause == EXDEV ? -1 : OpenBeneath(anchor, native.c_str(), O_PATH, 0);
    if (probe >= 0) close(probe);
    errno = probe < 0 && errno == EXDEV ? EXDEV : cause;
    return FailWithErrno(kNoFile);
  }
  const int file = RefuseDirectory(fd, flags);
  return file < 0 ? FailWithErrno(kNoFile) : file;
}

FindHandle FindFirst(const char* given, FindEntry& entry, Matching matching) {
  // The pattern is read as every other path is.
  NativePath native(given);
  if (!native.Fits()) return FailWithErrno(kNoFind);
  const char* pattern = native.c_str();
  const char* slash = std::strrchr(pattern, '/');
  std::string dirPath = slash ? std::string(pattern, static_cast<std::size_t>(slash - pattern) + 1)
                              : std::string("./");
  const char* namePattern = slash ? slash + 1 : pattern;
  if (*namePattern == 0) {  // "dir/" names no entry
    errno = ENOENT;
    return FailWithErrno(kNoFind);
  }

  const FindHandle find = StartListing(std::move(dirPath), namePattern, nullptr, matching, entry);
  return find == kNoFind ? FailWithErrno(kNoFind) : find;
}

FindHandle FindFirstBeneath(const Anchor& anchor, const char* given, FindEntry& entry) {
  NativePath native(given);
  if (!native.Fits()) return FailWithErrno(kNoFind);
  const char* pattern = native.c_str();
  while (*pattern == '/') ++pattern;
  const char* slash = std::strrchr(pattern, '/');
  std::string dirPath =
      slash ? std::string(pattern, static_cast<std::size_t>(slash - pattern) + 1) : std::string();
  const char* namePattern = slash ? slash + 1 : pattern;
  if (*namePattern == 0) {
    errno = ENOENT;
    return FailWithErrno(kNoFind);
  }
  const FindHandle find =
      StartListing(std::move(dirPath), namePattern, &anchor, Matching::kSystem, entry);
  return find == kNoFind ? FailWithErrno(kNoFind) : find;
}

namespace {
FindHandle StartListing(std::string dirPath, const char* namePattern, const Anchor* anchor,
                        Matching matching, FindEntry& entry) {
  // Everything that can throw comes before the directory is opened; the
  // listing closes it however this ends. Its block is left as it is: only
  // what the system fills is read.
  std::unique_ptr<Listing> listing(new Listing);
  listing->pattern = namePattern;
  listing->matchAll = listing->pattern == "*" || listing->pattern == "*.*";
  listing->ignoreCase = matching == Matching::kIgnoreCase;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  listing->dirPath = std::move(dirPath);
  listing->anchor = anchor;
  if (anchor) {
    listing->fd =
        OpenBeneath(*anchor, listing->dirPath.empty() ? "." : listing->dirPath.c_str(), kFlags, 0);
  } else {
    listing->fd = open(listing->dirPath.c_str(), kFlags);
    if (listing->fd < 0 && listing->ignoreCase && Missing(errno)) {
      const int cause = errno;
      SmallBuffer<char, 256> resolved;
      const CaseResolution found = ResolveCase(listing->dirPath.c_str(), resolved);
      if (found == CaseResolution::kFailed) return kNoFind;
      if (found == CaseResolution::kChanged) {
        listing->dirPath.assign(resolved.view());
        listing->fd = open(listing->dirPath.c_str(), kFlags);
      } else {
        errno = cause;
      }
    }
  }
  if (listing->fd < 0) return kNoFind;
#ifndef __linux__
  listing->dir = fdopendir(listing->fd);
  if (!listing->dir) {
    const int cause = errno;
    close(listing->fd);
    errno = cause;
    return kNoFind;
  }
#endif
  if (!NextEntry(*listing, entry)) {
    errno = ENOENT;  // nothing matches, as _findfirst says
    return kNoFind;
  }
  return reinterpret_cast<FindHandle>(listing.release());
}
}  // namespace

bool FindNext(FindHandle find, FindEntry& entry) {
  if (find == kNoFind) return false;
  return NextEntry(*reinterpret_cast<Listing*>(find), entry);
}

void FindClose(FindHandle find) {
  if (find != kNoFind) delete reinterpret_cast<Listing*>(find);
}

// ---- Changes and facts -----------------------------------------------------

namespace {

void FactsOf(const struct stat& info, FileFacts& facts) {
  const bool file = S_ISREG(info.st_mode);
  facts.kind = S_ISDIR(info.st_mode) ? FileFacts::Kind::kDirectory
               : file                ? FileFacts::Kind::kFile
                                     : FileFacts::Kind::kOther;
  facts.size = file ? static_cast<std::int64_t>(info.st_size) : 0;
  facts.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  facts.readOnly = (info.st_mode & 0222) == 0;
}

// Windows' read-only attribute is a file with no write permission bit.
bool IsReadOnly(const struct stat& info) {
  return !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode) && (info.st_mode & 0222) == 0;
}

// A path as its parent directory, opened, and its last name. The parent is
// reached beneath the anchor when there is one; a link at the end that leads
// out is refused there too, so that nothing outside is named.
class Parted {
 public:
  Parted() = default;
  Parted(const Parted&) = delete;
  Parted& operator=(const Parted&) = delete;
  ~Parted() {
    if (dir_ >= 0) close(dir_);
  }

  bool Open(const Anchor* anchor, const char* given) {
    NativePath native(given);
    std::string path(native.c_str());
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == ".." || name_ == "/") {
      errno = EINVAL;
      return false;
    }
    if (anchor) {
      const int whole = OpenBeneath(*anchor, path.c_str(), O_PATH, 0);
      if (whole >= 0) {
        close(whole);
      } else if (errno == EXDEV || errno == ELOOP) {
        errno = EXDEV;
        return false;
      }
      dir_ = OpenBeneath(*anchor, parent.c_str(), O_PATH | O_DIRECTORY, 0);
    } else {
      dir_ = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return dir_ >= 0;
  }
  int dir() const { return dir_; }
  const char* name() const { return name_.c_str(); }
  // lstat of the name; false (errno) when it is missing.
  bool Look(struct stat& info) const {
    return fstatat(dir_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  int dir_ = -1;
  std::string name_;
};

// Rename without replacing where the kernel and file system can do it in one
// step; EINVAL or ENOSYS where they cannot.
int RenameNoReplace(const Parted& from, const Parted& to) {
#ifdef RENAME_NOREPLACE
  return renameat2(from.dir(), from.name(), to.dir(), to.name(), RENAME_NOREPLACE);
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

bool StatPath(const Anchor* anchor, const char* path, FileFacts& facts) {
  NativePath native(path);
  struct stat info;
  if (anchor) {
    const int fd = OpenBeneath(*anchor, native.c_str(), O_PATH, 0);
    if (fd < 0) return FailWithErrno(false);
    const bool known = fstat(fd, &info) == 0;
    const int cause = errno;
    close(fd);
    errno = cause;
    if (!known) return FailWithErrno(false);
  } else {
    if (native.empty()) {
      errno = ENOENT;
      return FailWithErrno(false);
    }
    if (stat(native.c_str(), &info) != 0) return FailWithErrno(false);
  }
  FactsOf(info, facts);
  return true;
}

bool StatFile(FileHandle file, FileFacts& facts) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return FailWithErrno(false);
  FactsOf(info, facts);
  return true;
}

bool RemoveFile(const Anchor* anchor, const char* path) {
  Parted parted;
  struct stat info;
  if (!parted.Open(anchor, path) || !parted.Look(info)) return FailWithErrno(false);
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return FailWithErrno(false);
  }
  if (IsReadOnly(info)) {
    errno = EACCES;
    return FailWithErrno(false);
  }
  return unlinkat(parted.dir(), parted.name(), 0) == 0 || FailWithErrno(false);
}

bool RemoveEmptyDirectory(const Anchor* anchor, const char* path) {
  Parted parted;
  struct stat info;
  if (!parted.Open(anchor, path) || !parted.Look(info)) return FailWithErrno(false);
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return FailWithErrno(false);
  }
  if (unlinkat(parted.dir(), parted.name(), AT_REMOVEDIR) == 0) return true;
  if (errno == EEXIST) errno = ENOTEMPTY;
  return FailWithErrno(false);
}

bool RenamePath(const Anchor* anchor, const char* source, const char* target, bool replace) {
  Parted from, to;
  if (!from.Open(anchor, source) || !to.Open(anchor, target)) return FailWithErrno(false);
  struct stat info;
  if (!from.Look(info)) return FailWithErrno(false);
  const bool directory = S_ISDIR(info.st_mode);
  int result;
  if (replace) {
    struct stat existing;
    if (to.Look(existing) && IsReadOnly(existing)) {
      errno = EACCES;
      return FailWithErrno(false);
    }
    result = renameat(from.dir(), from.name(), to.dir(), to.name());
  } else {
    result = RenameNoReplace(from, to);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // No one-step form here. A file gets a second name, which fails when
      // the target exists, and loses its first; a directory (which cannot
      // be linked) is renamed when nothing is there.
      struct stat existing;
      if (to.Look(existing)) {
        errno = EEXIST;
        return FailWithErrno(false);
      }
      if (errno != ENOENT) return FailWithErrno(false);
      if (!directory && linkat(from.dir(), from.name(), to.dir(), to.name(), 0) == 0) {
        result = unlinkat(from.dir(), from.name(), 0);
      } else if (!directory && errno == EEXIST) {
        return FailWithErrno(false);
      } else {
        result = renameat(from.dir(), from.name(), to.dir(), to.name());
      }
    }
  }
  if (result == 0) return true;
  if (errno == EXDEV) errno = ENOTSUP;  // another file system: no rename between them
  if (errno == ENOTEMPTY) errno = EEXIST;
  return FailWithErrno(false);
}

bool SyncDirectory(const Anchor* anchor, const char* path) {
  NativePath native(path);
  const int fd = anchor ? OpenBeneath(*anchor, native.c_str(), O_RDONLY | O_DIRECTORY, 0)
                        : open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(false);
  const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  const int cause = errno;
  close(fd);
  errno = cause;
  return synced || FailWithErrno(false);
}

int ResizeFile(FileHandle file, std::int64_t size) noexcept {
  for (;;) {
    if (ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) return FailWithErrno(-1);
  }
}

int SyncFile(FileHandle file) noexcept {
  return fsync(static_cast<int>(file)) == 0 ? 0 : FailWithErrno(-1);
}

}  // namespace zelfs::platform
