// The library's runs, written once for both benchmark programs (zelfs_bench
// natively, zelfs_bench_win under Wine) and their loader threads. Each
// program makes the fixture's files with its own system's calls, sets root,
// small and longRel in Lib, then OpenLibraryFixture opens the library's side
// of it; the baselines beside these runs, the system's own calls, stay in
// each program. A run does one whole operation and returns false when its
// own check fails (a short read, a wrong count).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_shape.h"
#include "plain_table.h"
#include "zelfs.h"

namespace bench {

struct LibraryFixture {
  std::string root;                  // UTF-8, '/' separators, ends in '/'
  std::string small;                 // root + kSmallRel
  std::string longRel;               // open_long's file below the root
  DirHandle* dir = nullptr;          // on root
  DirHandle* ciDir = nullptr;        // on root, ignoring case
  DirHandle* confinedDir = nullptr;  // on root, confined to it
  DirHandle* missDir = nullptr;      // on root + kMissRel, ignoring case
  std::size_t resolvedLength = 0;    // of kStubSmall as a system path
  std::string spreadPaths;           // kSpreadSlot bytes per mount, shuffled
  PlainTable plainTable;             // the same names, in a table of the host's
  int mounted = 0;                   // "app:" and mounted - 1 others
};

inline LibraryFixture Lib;

inline char buffer[kChunk];

// "app:" and mounts - 1 others, made or removed from what is mounted now.
inline void SetMounts(int mounts) {
  const std::string target = Lib.root + "données";
  char name[32];
  for (; Lib.mounted < mounts; ++Lib.mounted) {
    std::snprintf(name, sizeof name, kMountName, Lib.mounted);
    zelFSMountPath(name, target.c_str());
  }
  for (; Lib.mounted > mounts; --Lib.mounted) {
    std::snprintf(name, sizeof name, kMountName, Lib.mounted - 1);
    zelFSUnmountPath(name);
  }
}

/// Opens the handles on Lib.root, mounts "app:" there and lays out the spread
/// paths and the host's table of the same names. False when a handle cannot
/// be opened.
inline bool OpenLibraryFixture() {
  const std::string& root = Lib.root;
  Lib.dir = zelfsOpenDir(root.c_str());
  Lib.ciDir = zelfsOpenDirEx(root.c_str(), ZELFS_MATCH_CASE_INSENSITIVE);
  Lib.confinedDir = zelfsOpenDirEx(root.c_str(), ZELFS_CONFINE_TO_ROOT);
  Lib.missDir = zelfsOpenDirEx((root + kMissRel).c_str(), ZELFS_MATCH_CASE_INSENSITIVE);
  // Mounted without the trailing '/', so "app:x" resolves to root + "x".
  const std::string unslashed = root.substr(0, root.size() - 1);
  zelFSMountPath("app:", unslashed.c_str());
  Lib.mounted = 1;
  Lib.resolvedLength = root.size() + std::strlen(kSmallRel);

  // One fixed-width slot per mount, in one block in the shuffled order: the
  // calls walk the block in order and the names they look up are spread
  // over the table, so what misses the caches is the library's own memory.
  std::vector<int> numbers(kSpreadMounts);
  for (int i = 0; i < kSpreadMounts; ++i) numbers[static_cast<std::size_t>(i)] = i;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(13));
  Lib.spreadPaths.assign(numbers.size() * kSpreadSlot, '\0');
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    char* slot = &Lib.spreadPaths[i * kSpreadSlot];
    if (numbers[i] == 0) {
      std::snprintf(slot, kSpreadSlot, "%s", kStubSmall);
    } else {
      int length = std::snprintf(slot, kSpreadSlot, kMountName, numbers[i]);
      std::snprintf(slot + length, kSpreadSlot - static_cast<std::size_t>(length), "%s",
                    kSpreadRest);
    }
  }
  char mount[32];
  Lib.plainTable.Add("app:", unslashed);
  for (int i = 1; i < kSpreadMounts; ++i) {
    std::snprintf(mount, sizeof mount, kMountName, i);
    Lib.plainTable.Add(mount, root + "données");
  }
  return Lib.dir && Lib.ciDir && Lib.confinedDir && Lib.missDir;
}

/// Unmounts every name and closes the handles (those that were opened).
inline void CloseLibraryFixture() {
  if (Lib.mounted > 0) {
    SetMounts(1);
    zelFSUnmountPath("app:");
    Lib.mounted = 0;
  }
  zelfsCloseDir(Lib.missDir);
  zelfsCloseDir(Lib.ciDir);
  zelfsCloseDir(Lib.confinedDir);
  zelfsCloseDir(Lib.dir);
}

// ---- open + read 4 KiB + close ------------------------------------------------

/// Reads the 4 KiB file from record into `into` and closes it.
inline bool ReadClose(OpenRecord* record, char* into = buffer) {
  if (!record) return false;
  int32_t got = zelfsRead(record, into, kSmallSize);
  zelfsCloseFile(record);
  return got == static_cast<int32_t>(kSmallSize);
}

/// The same through a stub of path, its read called as a host calls it.
inline bool StubReadClose(const char* path, char* into = buffer) {
  StreamStub* stub = zelFSCreateStub(path, 0);
  if (!stub) return false;
  int32_t got = stub->read(stub->stream, into, kSmallSize);
  zelFSDeleteStub(stub);
  return got == static_cast<int32_t>(kSmallSize);
}

inline bool OrcHandle() { return ReadClose(zelfsCreateFileIndir(Lib.dir, kSmallRel, 0)); }
inline bool OrcPath() { return ReadClose(zelfsCreateFile(Lib.small.c_str(), 0)); }
inline bool OrcStub() { return StubReadClose(kStubSmall); }
inline bool OrcCiHandle() { return ReadClose(zelfsCreateFileIndir(Lib.ciDir, kSmallRel, 0)); }
inline bool OrcConfinedHandle() {
  return ReadClose(zelfsCreateFileIndir(Lib.confinedDir, kSmallRel, 0));
}

// ---- the same on a long path --------------------------------------------------

inline bool LongHandle() {
  return ReadClose(zelfsCreateFileIndir(Lib.dir, Lib.longRel.c_str(), 0));
}
inline bool LongConfinedHandle() {
  return ReadClose(zelfsCreateFileIndir(Lib.confinedDir, Lib.longRel.c_str(), 0));
}

// ---- sequential reads ---------------------------------------------------------

template <std::size_t Size>
bool SeqHandleOf() {
  OpenRecord* record = zelfsCreateFileIndir(Lib.dir, kBigRel, 0);
  if (!record) return false;
  std::size_t total = 0;
  int32_t got;
  while ((got = zelfsRead(record, buffer, Size)) > 0) total += static_cast<std::size_t>(got);
  zelfsCloseFile(record);
  return total == kBigSize;
}

inline bool SeqHandle() { return SeqHandleOf<kChunk>(); }

template <std::size_t Size>
bool SeqStub() {
  StreamStub* stub = zelFSCreateStub(kStubBig, 0);
  if (!stub) return false;
  std::size_t total = 0;
  int32_t got;
  // Through the record's pointer, as a host calls it.
  auto read = stub->read;
  void* stream = stub->stream;
  while ((got = read(stream, buffer, Size)) > 0) total += static_cast<std::size_t>(got);
  zelFSDeleteStub(stub);
  return total == kBigSize;
}

// The stub's read as a host's own stream would offer it: fread behind a
// function of the stub's signature, called through a pointer. What the
// record's form itself costs, one indirect call and the checks the stub's
// read promises (0 for a null stream or buffer, or a count of 0 or less).
inline int32_t ZELFS_CALL PlainRead(void* stream, void* to, int32_t count) {
  if (!stream || !to || count <= 0) return 0;
  return static_cast<int32_t>(
      std::fread(to, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(stream)));
}
inline int32_t(ZELFS_CALL* volatile plainRead)(void*, void*, int32_t) = PlainRead;  // never inlined

// ---- listing ------------------------------------------------------------------

// What every side hands back per entry: its name (UTF-8) and whether it is a
// directory. The sums check the work and keep it from being optimised away.
struct Tally {
  int entries = 0;
  int dirs = 0;
  std::size_t nameBytes = 0;
  void Add(std::string_view name, bool isDir) {
    ++entries;
    dirs += isDir ? 1 : 0;
    nameBytes += name.size();
  }
  bool Right() const { return entries == kListEntries && dirs == kListDirs && nameBytes > 0; }
};

inline bool List(DirHandle* dir) {
  OpenRecord* listing = zelfsCreateEnumIndir(dir, kListRel);
  if (!listing) return false;
  Tally tally;
  while (zelfsMoveNext(listing)) {
    char* name = nullptr;
    if (!zelfsGetName(listing, &name)) break;
    tally.Add(name, zelfsIsDirectory(listing) != 0);
    zelfsFreeString(name);
  }
  zelfsCloseEnum(listing);
  return tally.Right();
}

inline bool ListZelfs() { return List(Lib.dir); }
inline bool ListCiZelfs() { return List(Lib.ciDir); }
inline bool ListConfinedZelfs() { return List(Lib.confinedDir); }

// ---- existence and file facts -------------------------------------------------

inline bool FileExists(DirHandle* dir) {
  zelfsBool exists = 0;
  return zelfsIsFileExist(dir, Lib.small.c_str(), &exists) && exists;
}

inline bool ExistsZelfs() { return FileExists(Lib.dir); }
inline bool ExistsCiZelfs() { return FileExists(Lib.ciDir); }
inline bool ExistsConfinedZelfs() { return FileExists(Lib.confinedDir); }

// The other answer: a name beside the file that is not there.
inline const std::string& MissingPath() {
  static const std::string path = Lib.small + ".none";
  return path;
}

inline bool ExistsMissZelfs() {
  zelfsBool exists = 1;
  return zelfsIsFileExist(Lib.dir, MissingPath().c_str(), &exists) && !exists;
}

inline bool Info(DirHandle* dir) {
  zelfsInfo info;
  return zelfsGetInfo(dir, kSmallRel, &info) && info.size == static_cast<int64_t>(kSmallSize);
}

inline bool InfoZelfs() { return Info(Lib.dir); }
inline bool InfoConfinedZelfs() { return Info(Lib.confinedDir); }

// ---- resolution ---------------------------------------------------------------

inline char resolved[260];

// "app:" every call, whatever else is mounted (SetMounts).
inline bool ResolveOne() {
  return zelFSZelToSyspath(kStubSmall, resolved, sizeof resolved) ==
         static_cast<int32_t>(Lib.resolvedLength);
}

// The spread path at next, and next moved on to the one after it, round the
// shuffled block: each call another name, one per mount.
inline const char* NextSpreadPath(std::size_t& next) {
  const char* path = &Lib.spreadPaths[next * kSpreadSlot];
  if (++next == static_cast<std::size_t>(kSpreadMounts)) next = 0;
  return path;
}

// With kSpreadMounts mounted.
inline std::size_t spreadNext = 0;

inline bool ResolveSpread() {
  return zelFSZelToSyspath(NextSpreadPath(spreadNext), resolved, sizeof resolved) ==
         static_cast<int32_t>(Lib.resolvedLength);
}

// The same names in the host's own table, in the same order.
inline std::size_t plainNext = 0;

inline bool ResolvePlain() {
  return Lib.plainTable.Translate(NextSpreadPath(plainNext), resolved, sizeof resolved) ==
         static_cast<int32_t>(Lib.resolvedLength);
}

// ---- a path in the other case -------------------------------------------------

inline bool MissCiZelfs() { return ReadClose(zelfsCreateFileIndir(Lib.missDir, kMissPath, 0)); }

}  // namespace bench
