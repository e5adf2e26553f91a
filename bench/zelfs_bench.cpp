// The library beside the calls beneath it and the peers a host would pick
// otherwise, on the same files in one run. Every case's loop does one whole
// operation per iteration; each case also reports "allocs", the heap
// allocations of one iteration, counted by the malloc replacement in
// alloc_hook.c over a few untimed iterations.
//
// Cases (group/side), on the fixture of fixture_shape.h (zelfs_bench_win
// measures the same under Windows):
//   open_read_close  open, read 4 KiB, close an existing 4 KiB file; the
//                    library by handle, by stub, and by a handle that
//                    ignores case (zelfs_ci_handle), the path in its case
//   read_64k         read a 64 MiB file from open to close in 64 KiB reads
//   read_16b         the same file in 16-byte reads; fread_pointer: fread
//                    behind a function called through a pointer, as a stub's
//   list_10k         list a directory of 10,000 entries: name and directory
//                    flag of each, from open to close; zelfs_ci through the
//                    handle that ignores case; readdir_copy hands each name
//                    out as a new copy, as the library does
//   exists           is an existing file a file; zelfs_ci as above
//   exists_miss      the same question of a name that is not there
//   info             an existing file's facts (size, time, type), beside a
//                    bare stat
//   resolve          virtual path to system path with 1, 100, 10,000 mounts,
//                    and (spread) each call another of 100,000 mounts;
//                    unordered_map: the same names in a host's own table
//   case_miss        open, read 4 KiB, close a path whose three levels are
//                    all in the other case, 1,000 entries in each directory:
//                    the library through a handle that ignores case, beside
//                    a walk of the levels with readdir and strcasecmp
//   create_deep      a new file under eight new directories, mode 1 ("wb")
//   open_long        open_read_close on a file whose path is 1,000 bytes
//                    (fixture_shape.h); open: the system calls themselves,
//                    stdio: fopen, fread, fclose
// Each group's first side is the raw system calls where there are any
// (open/read/close, read, readdir, stat): the limit the library is measured
// against, beside stdio and the peers. zelfs_path opens by the plain path
// (zelfsCreateFile); zelfs_handle in read_16b reads through the record.
//
// The fixture lives in a new directory under $TMPDIR (or /tmp), made before
// the first case and removed at the end. The program exits non-zero when any
// case fails its own check (a short read, a wrong count); it asserts no time.
#include <dirent.h>
#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fixture_shape.h"
#include "plain_table.h"
#include "zelfs.h"

extern "C" thread_local unsigned long long zelfs_bench_allocations;

// operator new and delete through the counted malloc, so the count covers
// the library's C++ allocations whatever the C++ runtime does inside.
// None is inlined: inlined into a caller, GCC takes memory from malloc given
// to operator delete, or from new given to free, for a mismatch
// (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace bench;

constexpr int kDeepBatch = 128;  // trees made between two clean-ups

bool failed = false;

struct Fixture {
  std::string root;  // ends in '/'
  const char* smallRel = kSmallRel;
  const char* bigRel = kBigRel;
  const char* listRel = kListRel;
  const char* stubSmall = kStubSmall;
  const char* stubBig = kStubBig;
  std::string small, big, list, fresh, miss;
  std::string longRel, longPath;  // open_long's file, below the root and in all
  std::string physfsList = "liste-жук";
  DirHandle* dir = nullptr;          // on root
  DirHandle* ciDir = nullptr;        // on root, ignoring case
  DirHandle* confinedDir = nullptr;  // on root, confined to it
  DirHandle* missDir = nullptr;      // on root + kMissRel, ignoring case
  DirHandle* freshDir = nullptr;     // on root + "neuf/"
  std::size_t resolvedLength = 0;
  std::string spreadPaths;  // kSpreadSlot bytes per mount, shuffled
  PlainTable plainTable;    // the same names, in a table of the host's
} F;

void Fail(benchmark::State& state, const char* what) {
  failed = true;
  state.SkipWithError(what);
}

bool WriteFile(const std::string& path, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<char> block(kChunk);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  bool ok = true;
  for (std::size_t done = 0; ok && done < size; done += block.size())
    ok = std::fwrite(block.data(), 1, std::min(block.size(), size - done), file) ==
         std::min(block.size(), size - done);
  return std::fclose(file) == 0 && ok;
}

bool MakeFixture() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelfs-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  F.root = pattern + "/";
  F.small = F.root + F.smallRel;
  F.big = F.root + F.bigRel;
  F.list = F.root + F.listRel;
  F.fresh = F.root + "neuf/";
  if (mkdir((F.root + "données").c_str(), 0777) != 0 || mkdir(F.list.c_str(), 0777) != 0 ||
      mkdir(F.fresh.c_str(), 0777) != 0)
    return false;
  if (!WriteFile(F.small, kSmallSize) || !WriteFile(F.big, kBigSize)) return false;
  char name[64];
  for (int i = 0; i < kListFiles; ++i) {
    std::snprintf(name, sizeof name, "fichier-é-%05d.txt", i);
    std::FILE* file = std::fopen((F.list + name).c_str(), "wb");
    if (!file || std::fclose(file) != 0) return false;
  }
  for (int i = 0; i < kListDirs; ++i) {
    std::snprintf(name, sizeof name, "dossier-жук-%04d", i);
    if (mkdir((F.list + name).c_str(), 0777) != 0) return false;
  }
  // The miss tree, level by level.
  F.miss = F.root + kMissRel;
  std::string level = F.miss;
  if (mkdir(level.c_str(), 0777) != 0) return false;
  for (int depth = 0; depth < kMissLevels; ++depth) {
    const bool last = depth == kMissLevels - 1;
    for (int i = 0; i < kMissEntries; ++i) {
      std::snprintf(name, sizeof name, kMissName, i);
      const std::string path = level + name;
      const bool ok = i != kMissTarget ? WriteFile(path, 0)
                      : last           ? WriteFile(path, kSmallSize)
                                       : mkdir(path.c_str(), 0777) == 0;
      if (!ok) return false;
    }
    std::snprintf(name, sizeof name, kMissName, kMissTarget);
    level += std::string(name) + "/";
  }

  // The long path, level by level.
  F.longRel = LongRel(F.root.size());
  F.longPath = F.root + F.longRel;
  for (std::size_t slash = F.longPath.find('/', F.root.size()); slash != std::string::npos;
       slash = F.longPath.find('/', slash + 1))
    if (mkdir(F.longPath.substr(0, slash).c_str(), 0777) != 0) return false;
  if (!WriteFile(F.longPath, kSmallSize)) return false;

  F.dir = zelfsOpenDir(F.root.c_str());
  F.ciDir = zelfsOpenDirEx(F.root.c_str(), ZELFS_MATCH_CASE_INSENSITIVE);
  F.confinedDir = zelfsOpenDirEx(F.root.c_str(), ZELFS_CONFINE_TO_ROOT);
  F.missDir = zelfsOpenDirEx(F.miss.c_str(), ZELFS_MATCH_CASE_INSENSITIVE);
  F.freshDir = zelfsOpenDir(F.fresh.c_str());
  // Mounted without the trailing '/', so "app:x" resolves to root + "x".
  zelFSMountPath("app:", pattern.c_str());
  F.resolvedLength = F.root.size() + std::strlen(F.smallRel);
  // One fixed-width slot per mount, in one block in the shuffled order: the
  // calls walk the block in order and the names they look up are spread
  // over the table, so what misses the caches is the library's own memory.
  std::vector<int> numbers(kSpreadMounts);
  for (int i = 0; i < kSpreadMounts; ++i) numbers[static_cast<std::size_t>(i)] = i;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(13));
  F.spreadPaths.assign(numbers.size() * kSpreadSlot, '\0');
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    char* slot = &F.spreadPaths[i * kSpreadSlot];
    if (numbers[i] == 0) {
      std::snprintf(slot, kSpreadSlot, "%s", kStubSmall);
    } else {
      int length = std::snprintf(slot, kSpreadSlot, kMountName, numbers[i]);
      std::snprintf(slot + length, kSpreadSlot - static_cast<std::size_t>(length), "%s",
                    kSpreadRest);
    }
  }
  char mount[32];
  F.plainTable.Add("app:", pattern);
  for (int i = 1; i < kSpreadMounts; ++i) {
    std::snprintf(mount, sizeof mount, kMountName, i);
    F.plainTable.Add(mount, F.root + "données");
  }
  return F.dir && F.ciDir && F.confinedDir && F.missDir && F.freshDir &&
         PHYSFS_mount(F.root.c_str(), nullptr, 1) != 0;
}

void RemoveFixture() {
  zelfsCloseDir(F.freshDir);
  zelfsCloseDir(F.missDir);
  zelfsCloseDir(F.ciDir);
  zelfsCloseDir(F.confinedDir);
  zelfsCloseDir(F.dir);
  zelFSUnmountPath("app:");
  std::error_code ignored;
  if (!F.root.empty()) std::filesystem::remove_all(F.root, ignored);
}

// Runs op a few times untimed and reports its allocations per call; then
// times it. op returns false when its own check fails.
template <typename Op>
void Run(benchmark::State& state, Op op, int counted = 4) {
  if (!op()) return Fail(state, "the operation failed its check");
  unsigned long long before = zelfs_bench_allocations;
  for (int i = 0; i < counted; ++i) op();
  double allocs = static_cast<double>(zelfs_bench_allocations - before) / counted;
  for (auto _ : state) {
    if (!op()) return Fail(state, "the operation failed its check");
  }
  state.counters["allocs"] = allocs;
}

char buffer[kChunk];

// ---- open + read 4 KiB + close --------------------------------------------

bool OrcStdio() {
  std::FILE* file = std::fopen(F.small.c_str(), "rb");
  if (!file) return false;
  std::size_t got = std::fread(buffer, 1, kSmallSize, file);
  std::fclose(file);
  return got == kSmallSize;
}

bool ReadClose(OpenRecord* record) {
  if (!record) return false;
  int32_t got = zelfsRead(record, buffer, kSmallSize);
  zelfsCloseFile(record);
  return got == static_cast<int32_t>(kSmallSize);
}

// The limit: the system calls themselves, no buffer, no directory check.
bool OrcRaw() {
  const int fd = open(F.small.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, buffer, kSmallSize);
  close(fd);
  return got == static_cast<ssize_t>(kSmallSize);
}

bool OrcHandle() { return ReadClose(zelfsCreateFileIndir(F.dir, F.smallRel, 0)); }
bool OrcPath() { return ReadClose(zelfsCreateFile(F.small.c_str(), 0)); }
bool OrcCiHandle() { return ReadClose(zelfsCreateFileIndir(F.ciDir, F.smallRel, 0)); }
bool OrcConfinedHandle() { return ReadClose(zelfsCreateFileIndir(F.confinedDir, F.smallRel, 0)); }

// ---- open + read 4 KiB + close, on a long path ------------------------------

bool LongOpen() {
  const int fd = open(F.longPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, buffer, kSmallSize);
  close(fd);
  return got == static_cast<ssize_t>(kSmallSize);
}

bool LongStdio() {
  std::FILE* file = std::fopen(F.longPath.c_str(), "rb");
  if (!file) return false;
  std::size_t got = std::fread(buffer, 1, kSmallSize, file);
  std::fclose(file);
  return got == kSmallSize;
}

bool LongHandle() { return ReadClose(zelfsCreateFileIndir(F.dir, F.longRel.c_str(), 0)); }
bool LongConfinedHandle() {
  return ReadClose(zelfsCreateFileIndir(F.confinedDir, F.longRel.c_str(), 0));
}

bool OrcStub() {
  StreamStub* stub = zelFSCreateStub(F.stubSmall, 0);
  if (!stub) return false;
  int32_t got = stub->read(stub->stream, buffer, kSmallSize);
  zelFSDeleteStub(stub);
  return got == static_cast<int32_t>(kSmallSize);
}

bool OrcIfstream() {
  std::ifstream in(F.small, std::ios::binary);
  in.read(buffer, kSmallSize);
  return static_cast<std::size_t>(in.gcount()) == kSmallSize;
}

bool OrcPhysfs() {
  PHYSFS_File* file = PHYSFS_openRead(F.smallRel);
  if (!file) return false;
  PHYSFS_sint64 got = PHYSFS_readBytes(file, buffer, kSmallSize);
  PHYSFS_close(file);
  return got == static_cast<PHYSFS_sint64>(kSmallSize);
}

// ---- sequential reads -----------------------------------------------------

template <std::size_t Size>
bool SeqFread() {
  std::FILE* file = std::fopen(F.big.c_str(), "rb");
  if (!file) return false;
  std::size_t total = 0, got;
  while ((got = std::fread(buffer, 1, Size, file)) != 0) total += got;
  std::fclose(file);
  return total == kBigSize;
}

// The stub's read as a host's own stream would offer it: fread behind a
// function of the stub's signature, called through a pointer. What the
// record's form itself costs, one indirect call and the checks the stub's
// read promises (0 for a null stream or buffer, or a count of 0 or less).
int32_t PlainRead(void* stream, void* to, int32_t count) {
  if (!stream || !to || count <= 0) return 0;
  return static_cast<int32_t>(
      std::fread(to, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(stream)));
}
int32_t (*volatile plainRead)(void*, void*, int32_t) = PlainRead;  // never inlined

bool SeqFreadPointer() {
  std::FILE* file = std::fopen(F.big.c_str(), "rb");
  if (!file) return false;
  auto read = plainRead;
  std::size_t total = 0;
  int32_t got;
  while ((got = read(file, buffer, kTiny)) > 0) total += static_cast<std::size_t>(got);
  std::fclose(file);
  return total == kBigSize;
}

bool SeqRead() {
  const int fd = open(F.big.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t total = 0;
  ssize_t got;
  while ((got = read(fd, buffer, kChunk)) > 0) total += static_cast<std::size_t>(got);
  close(fd);
  return total == kBigSize;
}

template <std::size_t Size>
bool SeqHandleOf() {
  OpenRecord* record = zelfsCreateFileIndir(F.dir, F.bigRel, 0);
  if (!record) return false;
  std::size_t total = 0;
  int32_t got;
  while ((got = zelfsRead(record, buffer, Size)) > 0) total += static_cast<std::size_t>(got);
  zelfsCloseFile(record);
  return total == kBigSize;
}

bool SeqHandle() { return SeqHandleOf<kChunk>(); }

template <std::size_t Size>
bool SeqStub() {
  StreamStub* stub = zelFSCreateStub(F.stubBig, 0);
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

// ---- listing --------------------------------------------------------------

// What every side hands back per entry: its name and whether it is a
// directory. The sums keep the work from being optimised away and check it.
struct Tally {
  int entries = 0;
  int dirs = 0;
  std::size_t nameBytes = 0;
  void Add(std::string_view name, bool isDir) {
    ++entries;
    dirs += isDir ? 1 : 0;
    nameBytes += name.size();
  }
  bool Right() const {
    benchmark::DoNotOptimize(nameBytes);
    return entries == kListEntries && dirs == kListDirs;
  }
};

bool IsDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Copied, each name is handed over as the library hands it: a new copy the
// host releases.
template <bool Copied>
bool ListReaddir() {
  DIR* dir = opendir(F.list.c_str());
  if (!dir) return false;
  Tally tally;
  while (dirent* entry = readdir(dir)) {
    if (IsDot(entry->d_name)) continue;
    bool isDir;
    if (entry->d_type != DT_UNKNOWN) {
      isDir = entry->d_type == DT_DIR;
    } else {
      struct stat info;
      isDir = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    if (Copied) {
      const std::size_t size = std::strlen(entry->d_name) + 1;
      char* copy = new char[size];
      std::memcpy(copy, entry->d_name, size);
      tally.Add(copy, isDir);
      delete[] copy;
    } else {
      tally.Add(entry->d_name, isDir);
    }
  }
  closedir(dir);
  return tally.Right();
}

bool List(DirHandle* dir) {
  OpenRecord* listing = zelfsCreateEnumIndir(dir, F.listRel);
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

bool ListZelfs() { return List(F.dir); }
bool ListCiZelfs() { return List(F.ciDir); }
bool ListConfinedZelfs() { return List(F.confinedDir); }

bool ListFilesystem() {
  std::error_code error;
  Tally tally;
  for (const auto& entry : std::filesystem::directory_iterator(F.list, error)) {
    const std::string& path = entry.path().native();
    std::string_view name(path);
    name.remove_prefix(name.rfind('/') + 1);
    tally.Add(name, entry.is_directory(error));
  }
  return !error && tally.Right();
}

PHYSFS_EnumerateCallbackResult PhysfsEntry(void* data, const char* dir, const char* name) {
  // PhysicsFS gives names only: the type takes a stat of each entry.
  char path[512];
  std::snprintf(path, sizeof path, "%s/%s", dir, name);
  PHYSFS_Stat info;
  bool isDir = PHYSFS_stat(path, &info) != 0 && info.filetype == PHYSFS_FILETYPE_DIRECTORY;
  static_cast<Tally*>(data)->Add(name, isDir);
  return PHYSFS_ENUM_OK;
}

bool ListPhysfs() {
  Tally tally;
  if (!PHYSFS_enumerate(F.physfsList.c_str(), PhysfsEntry, &tally)) return false;
  return tally.Right();
}

// ---- existence ------------------------------------------------------------

bool ExistsStat() {
  struct stat info;
  return stat(F.small.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ExistsZelfs() {
  zelfsBool exists = 0;
  return zelfsIsFileExist(F.dir, F.small.c_str(), &exists) && exists;
}

bool ExistsCiZelfs() {
  zelfsBool exists = 0;
  return zelfsIsFileExist(F.ciDir, F.small.c_str(), &exists) && exists;
}

bool ExistsConfinedZelfs() {
  zelfsBool exists = 0;
  return zelfsIsFileExist(F.confinedDir, F.small.c_str(), &exists) && exists;
}

// The other answer: a name beside the file that is not there.
const std::string& MissingPath() {
  static const std::string path = F.small + ".none";
  return path;
}

bool ExistsMissStat() {
  struct stat info;
  return stat(MissingPath().c_str(), &info) != 0;
}

bool ExistsMissZelfs() {
  zelfsBool exists = 1;
  return zelfsIsFileExist(F.dir, MissingPath().c_str(), &exists) && !exists;
}

bool ExistsFilesystem() {
  std::error_code error;
  return std::filesystem::exists(F.small.c_str(), error);
}

bool ExistsPhysfs() { return PHYSFS_exists(F.smallRel) != 0; }

// ---- file facts -----------------------------------------------------------

bool InfoStat() {
  struct stat info;
  return stat(F.small.c_str(), &info) == 0 && info.st_size == static_cast<off_t>(kSmallSize);
}

bool InfoZelfs() {
  zelfsInfo info;
  return zelfsGetInfo(F.dir, F.smallRel, &info) && info.size == static_cast<int64_t>(kSmallSize);
}

bool InfoConfinedZelfs() {
  zelfsInfo info;
  return zelfsGetInfo(F.confinedDir, F.smallRel, &info) &&
         info.size == static_cast<int64_t>(kSmallSize);
}

// ---- resolution -----------------------------------------------------------

// "app:" plus mounts - 1 others, all on one directory, for one case; the
// others go again after it. Spread, each call resolves the next of the
// shuffled paths, one per mount; otherwise "app:" every time.
void Resolve(benchmark::State& state, int mounts, bool spread) {
  char name[32];
  for (int i = 1; i < mounts; ++i) {
    std::snprintf(name, sizeof name, kMountName, i);
    zelFSMountPath(name, (F.root + "données").c_str());
  }
  char path[260];
  std::size_t next = 0;
  Run(state, [&] {
    const char* given = F.stubSmall;
    if (spread) {
      given = &F.spreadPaths[next * kSpreadSlot];
      if (++next == static_cast<std::size_t>(kSpreadMounts)) next = 0;
    }
    return zelFSZelToSyspath(given, path, sizeof path) == static_cast<int32_t>(F.resolvedLength);
  });
  for (int i = 1; i < mounts; ++i) {
    std::snprintf(name, sizeof name, kMountName, i);
    zelFSUnmountPath(name);
  }
}

// The same names in the host's own table, each call the next one.
void ResolvePlain(benchmark::State& state) {
  char path[260];
  std::size_t next = 0;
  Run(state, [&] {
    const char* given = &F.spreadPaths[next * kSpreadSlot];
    if (++next == static_cast<std::size_t>(kSpreadMounts)) next = 0;
    return F.plainTable.Translate(given, path, sizeof path) ==
           static_cast<int32_t>(F.resolvedLength);
  });
}

// ---- a path in the other case ---------------------------------------------

bool MissZelfs() { return ReadClose(zelfsCreateFileIndir(F.missDir, kMissPath, 0)); }

// What a host without the library writes: each level looked for in its
// directory with strcasecmp, then the file opened where it was found. With
// every name matched, the whole directory is read: the exact name wins, else
// the first match in byte order, as the library promises (several names can
// differ only in case here). The names are ASCII, so strcasecmp compares
// them as Windows does.
bool WalkOpen(bool firstMatch) {
  char path[512];
  std::size_t length = F.miss.size();
  std::memcpy(path, F.miss.c_str(), length + 1);
  for (const char* level = kMissPath; *level;) {
    const char* end = std::strchr(level, '/');
    const std::size_t size = end ? static_cast<std::size_t>(end - level) : std::strlen(level);
    char wanted[64];
    std::memcpy(wanted, level, size);
    wanted[size] = 0;
    DIR* dir = opendir(path);
    if (!dir) return false;
    char found[256] = "";
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, wanted) != 0) continue;
      if (std::strcmp(entry->d_name, wanted) == 0 || !found[0] ||
          std::strcmp(entry->d_name, found) < 0)
        std::snprintf(found, sizeof found, "%s", entry->d_name);
      if (firstMatch || std::strcmp(found, wanted) == 0) break;
    }
    closedir(dir);
    if (!found[0]) return false;
    length += static_cast<std::size_t>(
        std::snprintf(path + length, sizeof path - length, "%s%s", found, end ? "/" : ""));
    level = end ? end + 1 : level + size;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::size_t got = std::fread(buffer, 1, kSmallSize, file);
  std::fclose(file);
  return got == kSmallSize;
}

bool MissWalk() { return WalkOpen(false); }
bool MissWalkFirst() { return WalkOpen(true); }

// ---- a new file eight directories deep -------------------------------------

unsigned treeNumber = 0;

// The tree's eight directories and its file, relative to root + "neuf/".
const char* kTreeShape = "t%07u/a/b/c/d/e/f/g/fichier-é.txt";

void RemoveTrees(unsigned first, unsigned end) {
  char path[512];
  for (unsigned n = first; n < end; ++n) {
    int length = std::snprintf(path, sizeof path, "%s", F.fresh.c_str());
    std::snprintf(path + length, sizeof path - static_cast<std::size_t>(length), kTreeShape, n);
    unlink(path);
    for (char* slash = std::strrchr(path, '/'); slash && slash > path + length;
         slash = std::strrchr(path, '/')) {
      *slash = 0;
      rmdir(path);
    }
  }
}

bool CreateMkdirFopen() {
  char path[512];
  int length = std::snprintf(path, sizeof path, "%s", F.fresh.c_str());
  std::snprintf(path + length, sizeof path - static_cast<std::size_t>(length), kTreeShape,
                treeNumber++);
  for (char* slash = std::strchr(path + length, '/'); slash; slash = std::strchr(slash + 1, '/')) {
    *slash = 0;
    int made = mkdir(path, 0777);
    *slash = '/';
    if (made != 0) return false;
  }
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  return std::fclose(file) == 0;
}

bool CreateZelfs() {
  char rel[128];
  std::snprintf(rel, sizeof rel, kTreeShape, treeNumber++);
  OpenRecord* record = zelfsCreateFileIndir(F.freshDir, rel, 1);
  if (!record) return false;
  zelfsCloseFile(record);
  return true;
}

// Every iteration makes a tree of its own; they are removed in batches with
// the clock stopped.
void CreateDeep(benchmark::State& state, bool (*op)()) {
  unsigned first = treeNumber;
  Run(state, [&] {
    if (treeNumber - first >= kDeepBatch) {
      state.PauseTiming();
      RemoveTrees(first, treeNumber);
      first = treeNumber;
      state.ResumeTiming();
    }
    return op();
  });
  RemoveTrees(first, treeNumber);
}

// ---- registration ---------------------------------------------------------

template <bool (*Op)()>
void Case(benchmark::State& state) {
  Run(state, Op);
}

template <bool (*Op)()>
void Streaming(benchmark::State& state) {
  Run(state, Op, 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBigSize));
}

void Register() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("open_read_close/raw", Case<OrcRaw>);
  RegisterBenchmark("open_read_close/stdio", Case<OrcStdio>);
  RegisterBenchmark("open_read_close/zelfs_handle", Case<OrcHandle>);
  RegisterBenchmark("open_read_close/zelfs_path", Case<OrcPath>);
  RegisterBenchmark("open_read_close/zelfs_stub", Case<OrcStub>);
  RegisterBenchmark("open_read_close/zelfs_ci_handle", Case<OrcCiHandle>);
  RegisterBenchmark("open_read_close/zelfs_confined_handle", Case<OrcConfinedHandle>);
  RegisterBenchmark("open_read_close/ifstream", Case<OrcIfstream>);
  RegisterBenchmark("open_read_close/physfs", Case<OrcPhysfs>);
  RegisterBenchmark("open_long/open", Case<LongOpen>);
  RegisterBenchmark("open_long/stdio", Case<LongStdio>);
  RegisterBenchmark("open_long/zelfs_handle", Case<LongHandle>);
  RegisterBenchmark("open_long/zelfs_confined_handle", Case<LongConfinedHandle>);

  RegisterBenchmark("read_64k/read", Streaming<SeqRead>);
  RegisterBenchmark("read_64k/fread", Streaming<SeqFread<kChunk>>);
  RegisterBenchmark("read_64k/zelfs_handle", Streaming<SeqHandle>);
  RegisterBenchmark("read_64k/zelfs_stub", Streaming<SeqStub<kChunk>>);
  RegisterBenchmark("read_16b/fread", Streaming<SeqFread<kTiny>>);
  RegisterBenchmark("read_16b/fread_pointer", Streaming<SeqFreadPointer>);
  RegisterBenchmark("read_16b/zelfs_stub", Streaming<SeqStub<kTiny>>);
  RegisterBenchmark("read_16b/zelfs_handle", Streaming<SeqHandleOf<kTiny>>);

  RegisterBenchmark("list_10k/readdir", Case<ListReaddir<false>>);
  RegisterBenchmark("list_10k/readdir_copy", Case<ListReaddir<true>>);
  RegisterBenchmark("list_10k/zelfs", Case<ListZelfs>);
  RegisterBenchmark("list_10k/zelfs_ci", Case<ListCiZelfs>);
  RegisterBenchmark("list_10k/zelfs_confined", Case<ListConfinedZelfs>);
  RegisterBenchmark("list_10k/filesystem", Case<ListFilesystem>);
  RegisterBenchmark("list_10k/physfs", [](benchmark::State& state) { Run(state, ListPhysfs, 1); });

  RegisterBenchmark("exists/stat", Case<ExistsStat>);
  RegisterBenchmark("exists/zelfs", Case<ExistsZelfs>);
  RegisterBenchmark("exists/zelfs_ci", Case<ExistsCiZelfs>);
  RegisterBenchmark("exists/zelfs_confined", Case<ExistsConfinedZelfs>);
  RegisterBenchmark("exists/filesystem", Case<ExistsFilesystem>);
  RegisterBenchmark("exists/physfs", Case<ExistsPhysfs>);
  RegisterBenchmark("exists_miss/stat", Case<ExistsMissStat>);
  RegisterBenchmark("exists_miss/zelfs", Case<ExistsMissZelfs>);

  RegisterBenchmark("info/stat", Case<InfoStat>);
  RegisterBenchmark("info/zelfs", Case<InfoZelfs>);
  RegisterBenchmark("info/zelfs_confined", Case<InfoConfinedZelfs>);

  for (int mounts : {1, 100, 10000}) {
    std::string name = "resolve/mounts:" + std::to_string(mounts);
    RegisterBenchmark(name.c_str(),
                      [mounts](benchmark::State& state) { Resolve(state, mounts, false); });
  }
  RegisterBenchmark(("resolve/spread:" + std::to_string(kSpreadMounts)).c_str(),
                    [](benchmark::State& state) { Resolve(state, kSpreadMounts, true); });
  RegisterBenchmark(("resolve/unordered_map:" + std::to_string(kSpreadMounts)).c_str(),
                    ResolvePlain);

  RegisterBenchmark("case_miss/readdir_walk", Case<MissWalk>);
  RegisterBenchmark("case_miss/readdir_first", Case<MissWalkFirst>);
  RegisterBenchmark("case_miss/zelfs_ci", Case<MissZelfs>);

  RegisterBenchmark("create_deep/mkdir_fopen",
                    [](benchmark::State& state) { CreateDeep(state, CreateMkdirFopen); });
  RegisterBenchmark("create_deep/zelfs",
                    [](benchmark::State& state) { CreateDeep(state, CreateZelfs); });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (!PHYSFS_init(argv[0]) || !MakeFixture()) {
    std::fprintf(stderr, "zelfs_bench: cannot make the fixture under %s\n",
                 F.root.empty() ? "the temporary directory" : F.root.c_str());
    RemoveFixture();
    return 1;
  }
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveFixture();
  PHYSFS_deinit();
  if (failed) std::fprintf(stderr, "zelfs_bench: a case failed its own check\n");
  return failed ? 1 : 0;
}
