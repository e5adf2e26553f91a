// The library beside the calls beneath it and the peers a host would pick
// otherwise, on the same files in one run. Every case's loop does one whole
// operation per iteration; each case also reports "allocs", the heap
// allocations of one iteration, counted by the malloc replacement in
// alloc_hook.c over a few untimed iterations.
//
// Cases (group/side), on the fixture of fixture_shape.h (zelfs_bench_win
// measures the same under Windows, the library's sides with the same runs,
// library_runs.h):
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
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fixture_shape.h"
#include "library_runs.h"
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

// The system's paths beside the library's (Lib, library_runs.h).
struct Fixture {
  std::string big, list, fresh, miss;
  std::string longPath;  // open_long's file, in all
  std::string physfsList = "liste-жук";
  DirHandle* freshDir = nullptr;  // on root + "neuf/"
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
  Lib.root = pattern + "/";
  Lib.small = Lib.root + kSmallRel;
  F.big = Lib.root + kBigRel;
  F.list = Lib.root + kListRel;
  F.fresh = Lib.root + "neuf/";
  if (mkdir((Lib.root + "données").c_str(), 0777) != 0 || mkdir(F.list.c_str(), 0777) != 0 ||
      mkdir(F.fresh.c_str(), 0777) != 0)
    return false;
  if (!WriteFile(Lib.small, kSmallSize) || !WriteFile(F.big, kBigSize)) return false;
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
  F.miss = Lib.root + kMissRel;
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
  Lib.longRel = LongRel(Lib.root.size());
  F.longPath = Lib.root + Lib.longRel;
  for (std::size_t slash = F.longPath.find('/', Lib.root.size()); slash != std::string::npos;
       slash = F.longPath.find('/', slash + 1))
    if (mkdir(F.longPath.substr(0, slash).c_str(), 0777) != 0) return false;
  if (!WriteFile(F.longPath, kSmallSize)) return false;

  F.freshDir = zelfsOpenDir(F.fresh.c_str());
  return OpenLibraryFixture() && F.freshDir && PHYSFS_mount(Lib.root.c_str(), nullptr, 1) != 0;
}

void RemoveFixture() {
  zelfsCloseDir(F.freshDir);
  CloseLibraryFixture();
  std::error_code ignored;
  if (!Lib.root.empty()) std::filesystem::remove_all(Lib.root, ignored);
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

// ---- open + read 4 KiB + close --------------------------------------------

bool OrcStdio() {
  std::FILE* file = std::fopen(Lib.small.c_str(), "rb");
  if (!file) return false;
  std::size_t got = std::fread(buffer, 1, kSmallSize, file);
  std::fclose(file);
  return got == kSmallSize;
}

// The limit: the system calls themselves, no buffer, no directory check.
bool OrcRaw() {
  const int fd = open(Lib.small.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, buffer, kSmallSize);
  close(fd);
  return got == static_cast<ssize_t>(kSmallSize);
}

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

bool OrcIfstream() {
  std::ifstream in(Lib.small, std::ios::binary);
  in.read(buffer, kSmallSize);
  return static_cast<std::size_t>(in.gcount()) == kSmallSize;
}

bool OrcPhysfs() {
  PHYSFS_File* file = PHYSFS_openRead(kSmallRel);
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

// fread through a pointer of the stub's read's signature (PlainRead).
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

// ---- listing --------------------------------------------------------------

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
  return stat(Lib.small.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ExistsMissStat() {
  struct stat info;
  return stat(MissingPath().c_str(), &info) != 0;
}

bool ExistsFilesystem() {
  std::error_code error;
  return std::filesystem::exists(Lib.small.c_str(), error);
}

bool ExistsPhysfs() { return PHYSFS_exists(kSmallRel) != 0; }

// ---- file facts -----------------------------------------------------------

bool InfoStat() {
  struct stat info;
  return stat(Lib.small.c_str(), &info) == 0 && info.st_size == static_cast<off_t>(kSmallSize);
}

// ---- resolution -----------------------------------------------------------

// "app:" plus mounts - 1 others, all on one directory, for one case; the
// others go again after it. The run is called from a lambda, a type of its
// own, so the timed loop is made for it alone and calls it directly.
template <bool (*Op)()>
void Resolve(benchmark::State& state, int mounts) {
  SetMounts(mounts);
  Run(state, [] { return Op(); });
  SetMounts(1);
}

// ---- a path in the other case ---------------------------------------------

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
                      [mounts](benchmark::State& state) { Resolve<ResolveOne>(state, mounts); });
  }
  RegisterBenchmark(("resolve/spread:" + std::to_string(kSpreadMounts)).c_str(),
                    [](benchmark::State& state) { Resolve<ResolveSpread>(state, kSpreadMounts); });
  RegisterBenchmark(("resolve/unordered_map:" + std::to_string(kSpreadMounts)).c_str(),
                    Case<ResolvePlain>);

  RegisterBenchmark("case_miss/readdir_walk", Case<MissWalk>);
  RegisterBenchmark("case_miss/readdir_first", Case<MissWalkFirst>);
  RegisterBenchmark("case_miss/zelfs_ci", Case<MissCiZelfs>);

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
                 Lib.root.empty() ? "the temporary directory" : Lib.root.c_str());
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
