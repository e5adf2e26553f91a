// Sixteen loader threads at once, natively (part of zelfs_bench): each thread
// opens, reads whole and closes a 4 KiB file of its own, over and over.
//
//   threads_16/raw           open + read + close, the system's own calls
//   threads_16/stdio         fopen + fread + fclose
//   threads_16/zelfs_handle  the library through a directory handle of the
//                            thread's own
//   threads_16/zelfs_stub    the library through one mounted name all the
//                            threads share, as loaders open assets
//
// The same files on every side. Times are clock time per operation over all
// threads (Google Benchmark's real time), so the ratio of two sides is the
// ratio of their throughputs per thread: the stub's beside the handle's
// shows what the namespace adds when everyone resolves at once. The cases
// run on every CPU the machine gives the process, whatever bench/run pinned
// the program to, and give the pinning back afterwards.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixture_shape.h"
#include "library_runs.h"
#include "zelfs.h"

namespace {

constexpr int kThreads = 16;

struct ThreadFixture {
  std::string root;                    // ends in '/'
  std::vector<std::string> rel, full;  // each thread's file
  std::vector<std::string> virtualPath;
  std::vector<DirHandle*> dirs;  // each thread's handle on root
  cpu_set_t pinned;              // the program's CPUs before the case
  bool ready = false;
} T;

const char* kMount = "chargeur:";

bool MakeThreadFixture() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelfs-threads-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  T.root = pattern + "/";
  std::error_code error;
  std::filesystem::create_directory(T.root + "données", error);
  std::vector<char> bytes(bench::kSmallSize, 'z');
  for (int t = 0; t < kThreads; ++t) {
    T.rel.push_back("données/fichier-" + std::to_string(t) + ".bin");
    T.full.push_back(T.root + T.rel.back());
    T.virtualPath.push_back(kMount + T.rel.back());
    std::FILE* file = std::fopen(T.full.back().c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) return false;
    T.dirs.push_back(zelfsOpenDir(T.root.c_str()));
    if (!T.dirs.back()) return false;
  }
  zelFSMountPath(kMount, T.root.c_str());
  return zelfsGetLastError() == ZELFS_OK;
}

void RemoveThreadFixture() {
  for (DirHandle* dir : T.dirs) zelfsCloseDir(dir);
  T.dirs.clear();
  zelFSUnmountPath(kMount);
  std::error_code ignored;
  if (!T.root.empty()) std::filesystem::remove_all(T.root, ignored);
  T = ThreadFixture();
}

// Before a case's threads start: the fixture, and every CPU.
void SetUp(const benchmark::State&) {
  sched_getaffinity(0, sizeof T.pinned, &T.pinned);
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  sched_setaffinity(0, sizeof all, &all);
  T.ready = MakeThreadFixture();
}

void TearDown(const benchmark::State&) {
  RemoveThreadFixture();
  sched_setaffinity(0, sizeof T.pinned, &T.pinned);
}

char buffers[kThreads][bench::kSmallSize];

bool Raw(int t) {
  const int fd = open(T.full[t].c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, buffers[t], bench::kSmallSize);
  close(fd);
  return got == static_cast<ssize_t>(bench::kSmallSize);
}

bool Stdio(int t) {
  std::FILE* file = std::fopen(T.full[t].c_str(), "rb");
  if (!file) return false;
  const std::size_t got = std::fread(buffers[t], 1, bench::kSmallSize, file);
  std::fclose(file);
  return got == bench::kSmallSize;
}

bool Handle(int t) {
  return bench::ReadClose(zelfsCreateFileIndir(T.dirs[t], T.rel[t].c_str(), 0), buffers[t]);
}

bool Stub(int t) { return bench::StubReadClose(T.virtualPath[t].c_str(), buffers[t]); }

template <bool (*Op)(int)>
void Loaders(benchmark::State& state) {
  const int t = state.thread_index();
  if (!T.ready || !Op(t)) {
    state.SkipWithError("the operation failed its check");
    return;
  }
  for (auto _ : state) {
    if (!Op(t)) {
      state.SkipWithError("the operation failed its check");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

#define ZELFS_THREADS_CASE(side, op) \
  BENCHMARK(Loaders<op>)             \
      ->Name("threads_16/" side)     \
      ->Threads(kThreads)            \
      ->UseRealTime()                \
      ->Setup(SetUp)                 \
      ->Teardown(TearDown)

ZELFS_THREADS_CASE("raw", Raw);
ZELFS_THREADS_CASE("stdio", Stdio);
ZELFS_THREADS_CASE("zelfs_handle", Handle);
ZELFS_THREADS_CASE("zelfs_stub", Stub);

}  // namespace
