// The mount table and the namespace exports that need no stream.
#include "mount/mount_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <limits>

#include "backend/dir_file_system.h"
#include "error/error.h"
#include "path/path.h"
#include "zelfs.h"

namespace zelfs {
namespace {

// Made by the first mount, under the exclusive side of the process's lock;
// read and changed only under the lock. Null until then, and again once the
// exit hook has run: nothing is mounted.
MountTable* table = nullptr;

// The exit hook. A thread may still be inside a call while the process ends
// (on Windows, one ended by ExitProcess in mid-call holds the lock for ever):
// then the table is left to the process's end rather than waited for.
void DestroyTable() {
  platform::SharedLock& lock = platform::processLock;
  if (!platform::TryLockExclusive(lock)) return;
  delete table;
  table = nullptr;
  platform::UnlockExclusive(lock);
}

}  // namespace

std::string_view MountPrefix(std::string_view path) {
  std::size_t colon = path.find(':');
  return colon == std::string_view::npos ? std::string_view() : path.substr(0, colon + 1);
}

MountReader::MountReader() noexcept : hold_(platform::processLock) {}

MountEntry* MountReader::Find(std::string_view prefix) const {
  return table ? table->Find(prefix) : nullptr;
}

MountEntry* MountReader::Find(std::string_view prefix, std::uint32_t hash) const {
  return table ? table->Find(prefix, hash) : nullptr;
}

}  // namespace zelfs

using zelfs::Fail;
using zelfs::Guarded;
using zelfs::NarrowPath;

extern "C" {

void ZELFS_CALL zelFSInitFileSystem(void) {}

// Mounting and unmounting report nothing through a result, so they set the
// code either way. A throw has set it already: the guard then gives
// kCodeAlreadySet, which is no code.
namespace {
constexpr std::int32_t kCodeAlreadySet = -1;
void SetCodeUnlessSet(std::int32_t code) {
  if (code != kCodeAlreadySet) zelfs::SetError(code);
}
}  // namespace

void ZELFS_CALL zelFSMountPath(const char* name, const char* sysPath) {
  zelFSMountPathEx(name, sysPath, 0);
}

void ZELFS_CALL zelFSMountPathEx(const char* name, const char* sysPath, uint32_t flags) {
  SetCodeUnlessSet(Guarded(kCodeAlreadySet, [=]() -> std::int32_t {
    if (!name || !*name || !sysPath || !*sysPath || (flags & ~zelfs::kKnownFlags))
      return ZELFS_ERR_INVALID_ARGUMENT;
    std::string key(name);
    zelfs::NormalizeSlashes(key);
    std::string path(sysPath);
    zelfs::NormalizeSlashes(path);
    // The back-end is made before the lock is taken, so a mount keeps
    // resolutions waiting only while its entry goes in. The first mount of a
    // name stays, whatever the new path; a back-end made for a name taken
    // meanwhile goes again, after the lock is released.
    std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(path.c_str(), flags);
    const std::int32_t openFailure = fs ? ZELFS_OK : zelfs::platform::ThreadError();
    // The back-end dropped one trailing ':' from the system path; so does
    // the path kept for translation, so both name the same directory.
    path.resize(zelfs::DropOneColon(path).size());
    const zelfs::platform::ExclusiveHold hold(zelfs::platform::processLock);
    if (!zelfs::table) {
      zelfs::table = new zelfs::MountTable;
      std::atexit(zelfs::DestroyTable);
    }
    if (zelfs::table->Find(key)) return ZELFS_ERR_ALREADY_EXISTS;
    if (!fs) return openFailure;
    zelfs::table->Add(std::move(key), zelfs::MountEntry{std::move(path), std::move(fs), flags});
    return ZELFS_OK;
  }));
}

void ZELFS_CALL zelFSUnmountPath(const char* name) {
  SetCodeUnlessSet(Guarded(kCodeAlreadySet, [=]() -> std::int32_t {
    if (!name || !*name) return ZELFS_ERR_INVALID_ARGUMENT;
    NarrowPath key;
    zelfs::CopyNormalized(name, key);
    // The entry's back-end is destroyed after the lock is released.
    zelfs::MountEntry removed;
    const zelfs::platform::ExclusiveHold hold(zelfs::platform::processLock);
    const bool found = zelfs::table && zelfs::table->Remove(key.view(), removed);
    return found ? ZELFS_OK : ZELFS_ERR_NOT_MOUNTED;
  }));
}

int32_t ZELFS_CALL zelFSZelToSyspath(const char* path, char* dst, int32_t len) {
  return Guarded(0, [=] { return zelfs::Translate(path, dst, len); });
}

int32_t ZELFS_CALL zelFSCreateDirectory(const char* path) {
  return Guarded(0, [=] {
    if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
    NarrowPath copy;
    zelfs::CopyNormalized(path, copy);
    if (zelfs::MakeDirectory(copy)) return 1;
    zelfs::SetErrorFromLastFailure();
    return 0;
  });
}

}  // extern "C"

namespace zelfs {
namespace {

// An unresolved or refused path is the empty text, which with a buffer
// zero-fills it.
std::int32_t Unresolved(char* dst, std::int32_t len, std::int32_t code) {
  if (len > 0 && dst) std::memset(dst, 0, static_cast<std::size_t>(len));
  return Fail(code, 0);
}

// Copies count bytes with every backslash turned into '/', a machine word
// at a time: in each word, the bytes that equal '\\' are found exactly (no
// carries between bytes) and flipped into '/' by one XOR.
void CopyTurningBackslashes(char* to, const char* from, std::size_t count) {
  using Word = std::size_t;
  constexpr Word kOnes = ~Word{0} / 0xFF;
  constexpr Word kLows = kOnes * 0x7F;
  constexpr Word kBackslashes = kOnes * '\\';
  constexpr Word kFlip = '\\' ^ '/';
  std::size_t at = 0;
  for (; at + sizeof(Word) <= count; at += sizeof(Word)) {
    Word word;
    std::memcpy(&word, from + at, sizeof word);
    const Word x = word ^ kBackslashes;  // zero where a backslash was
    const Word zero = ~(((x & kLows) + kLows) | x) & ~kLows;
    word ^= (zero >> 7) * kFlip;
    std::memcpy(to + at, &word, sizeof word);
  }
  for (; at < count; ++at) to[at] = from[at] == '\\' ? '/' : from[at];
}

// The common translation, made straight from the host's text: through a
// mount neither confined nor ignoring case, the result is the mount's path,
// '/' and the rest with its backslashes turned, so the path is read once and
// not copied first, and the shared side is held only while the mount's path
// is read. False, with nothing written and no code set, where the general
// way must do it: a prefix holding a backslash (the name is looked up
// normalised), a mount with flags, or a buffer overlapping the path (the
// general way copies the path before it writes).
bool TranslateDirect(const char* path, char* dst, std::int32_t len, std::int32_t& result) {
  // The prefix is scanned and hashed in one pass.
  std::uint32_t hash = MountTable::kHashStart;
  const char* at = path;
  bool backslash = false;
  for (; *at && *at != ':'; ++at) {
    hash = MountTable::HashStep(hash, static_cast<unsigned char>(*at));
    backslash |= *at == '\\';
  }
  if (!*at) {
    result = Unresolved(dst, len, ZELFS_ERR_NOT_MOUNTED);
    return true;
  }
  if (backslash) return false;
  hash = MountTable::HashStep(hash, ':');
  const std::size_t prefixSize = static_cast<std::size_t>(at - path) + 1;
  const char* const restText = at + 1;
  const std::size_t restSize = std::strlen(restText);
  const std::size_t room = len > 0 && dst ? static_cast<std::size_t>(len) : 0;
  if (room) {
    const auto from = reinterpret_cast<std::uintptr_t>(path);
    const auto to = reinterpret_cast<std::uintptr_t>(dst);
    if (to <= from + prefixSize + restSize && from < to + room) return false;
  }
  std::size_t length = 0;
  std::size_t written = 0;
  {
    const MountReader mounts;
    const MountEntry* entry = mounts.Find(std::string_view(path, prefixSize), hash);
    if (entry && (entry->flags & (ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT)))
      return false;
    if (entry && !entry->sysPath.empty()) {
      const std::string& sysPath = entry->sysPath;
      length = sysPath.size() + 1 + restSize;
      // A result Windows would take only in its long form is made there.
      if (platform::MayNeedLongForm(sysPath, length)) return false;
      written = std::min(sysPath.size(), room);
      // A length the 32-bit result cannot carry is refused, never wrapped.
      if (written && length <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        std::memcpy(dst, sysPath.data(), written);
    }
  }
  if (!length) {
    result = Unresolved(dst, len, ZELFS_ERR_NOT_MOUNTED);
    return true;
  }
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    result = Fail(ZELFS_ERR_TOO_LONG, 0);
    return true;
  }
  result = static_cast<std::int32_t>(length);
  if (len == 0) return true;
  if (!dst) {
    result = Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
    return true;
  }
  // As strncpy with count len, as below.
  if (written < room) dst[written++] = '/';
  const std::size_t count = std::min(restSize, room - written);
  CopyTurningBackslashes(dst + written, restText, count);
  written += count;
  if (written < room) std::memset(dst + written, 0, room - written);
  return true;
}

}  // namespace

std::int32_t Translate(const char* path, char* dst, std::int32_t len) {
  if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  // A negative length would be a huge strncpy count: nothing is written.
  if (len < 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  std::int32_t result = 0;
  if (TranslateDirect(path, dst, len, result)) return result;
  NarrowPath copy;
  zelfs::CopyNormalized(path, copy);
  // The result is the mount's path, '/', and the rest after the prefix; no
  // separator is removed or collapsed. Ignoring case, it is that text with
  // every level as it is on disk, the mount's own path included, so a host
  // opening it with its own calls finds the file.
  NarrowPath joined;
  const MountReader mounts;
  std::string_view prefix = zelfs::MountPrefix(copy.view());
  if (!prefix.empty()) {
    if (const zelfs::MountEntry* entry = mounts.Find(prefix)) {
      const std::string_view rest = copy.view().substr(prefix.size());
      // A confined mount translates only what it would open.
      if (!entry->fs->KeepsInside(rest)) return Unresolved(dst, len, platform::ThreadError());
      joined.Append(entry->sysPath);
      joined.Append('/');
      joined.Append(rest);
      if (entry->flags & ZELFS_MATCH_CASE_INSENSITIVE) {
        std::string resolved;
        if (!platform::ResolvePath(joined.c_str(), platform::Matching::kIgnoreCase, resolved))
          return Unresolved(dst, len, platform::LastFailure());
        joined.Shrink(0);
        joined.Append(resolved);
      }
    }
  }
  if (joined.empty()) return Unresolved(dst, len, ZELFS_ERR_NOT_MOUNTED);
  // On Windows a long result comes in the form Windows takes without the
  // long-path opt-in, so a host that opens it with its own calls succeeds.
  std::string longForm;
  const std::string_view text =
      platform::LongHostPath(joined, longForm) ? std::string_view(longForm) : joined.view();
  const std::size_t length = text.size();
  // A length the 32-bit result cannot carry is refused, never wrapped.
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return Fail(ZELFS_ERR_TOO_LONG, 0);
  if (len == 0) return static_cast<int32_t>(length);
  if (!dst) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  // As strncpy with count len: at most len bytes, zero-filled when shorter,
  // no terminator when the result has len bytes or more.
  const std::size_t room = static_cast<std::size_t>(len);
  const std::size_t count = std::min(text.size(), room);
  std::memcpy(dst, text.data(), count);
  if (count < room) std::memset(dst + count, 0, room - count);
  return static_cast<int32_t>(length);
}

}  // namespace zelfs
