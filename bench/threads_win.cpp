// Sixteen loader threads at once under Windows (see threads_win.h). Under
// Wine the Wine server handles every open in turn, so the threads' opens
// queue there whatever the library does: these cases show that the
// namespace adds no waiting of its own (a stub beside a handle), not how
// Windows scales.
#include "threads_win.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // mingw's C++ headers, through threads_win.h, define it already
#define NOMINMAX
#endif
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "fixture_shape.h"
#include "library_runs.h"
#include "zelfs.h"

namespace bench {
namespace {

constexpr int kThreads = 16;

enum class Job { kNone, kCreateFile, kHandle, kStub, kStop };

struct Loaders {
  std::wstring small;
  std::vector<DirHandle*> dirs;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable start, done;
  Job job = Job::kNone;
  unsigned generation = 0;  // one more for every operation
  int remaining = 0;        // threads still at it
  int failures = 0;
} L;

char buffers[kThreads][kSmallSize];

bool Run(Job job, int t) {
  if (job == Job::kCreateFile) {
    HANDLE file = CreateFileW(L.small.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    const BOOL ok = ReadFile(file, buffers[t], kSmallSize, &got, nullptr);
    CloseHandle(file);
    return ok && got == kSmallSize;
  }
  if (job == Job::kHandle)
    return ReadClose(zelfsCreateFileIndir(L.dirs[t], kSmallRel, 0), buffers[t]);
  return StubReadClose(kStubSmall, buffers[t]);
}

void Loader(int t) {
  unsigned seen = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(L.mutex);
      L.start.wait(lock, [&] { return L.generation != seen; });
      seen = L.generation;
      job = L.job;
    }
    if (job == Job::kStop) return;
    const bool ok = Run(job, t);
    std::lock_guard<std::mutex> lock(L.mutex);
    if (!ok) ++L.failures;
    if (--L.remaining == 0) L.done.notify_one();
  }
}

bool Operation(Job job) {
  std::unique_lock<std::mutex> lock(L.mutex);
  if (L.threads.empty()) return false;
  L.job = job;
  L.remaining = kThreads;
  L.failures = 0;
  ++L.generation;
  L.start.notify_all();
  L.done.wait(lock, [] { return L.remaining == 0; });
  return L.failures == 0;
}

}  // namespace

bool StartLoaders(const std::string& root, const std::wstring& small) {
  L.small = small;
  for (int t = 0; t < kThreads; ++t) {
    L.dirs.push_back(zelfsOpenDir(root.c_str()));
    if (!L.dirs.back()) return false;
  }
  for (int t = 0; t < kThreads; ++t) L.threads.emplace_back(Loader, t);
  return true;
}

void StopLoaders() {
  if (!L.threads.empty()) {
    {
      std::lock_guard<std::mutex> lock(L.mutex);
      L.job = Job::kStop;
      ++L.generation;
    }
    L.start.notify_all();
    for (std::thread& thread : L.threads) thread.join();
    L.threads.clear();
  }
  for (DirHandle* dir : L.dirs) zelfsCloseDir(dir);
  L.dirs.clear();
}

bool LoadersCreateFile() { return Operation(Job::kCreateFile); }
bool LoadersHandle() { return Operation(Job::kHandle); }
bool LoadersStub() { return Operation(Job::kStub); }

}  // namespace bench
