// Sixteen threads make the process's first namespace calls at once: the
// table does not exist yet, and every thread's call may be the one that
// makes it. Half of them mount one name, each on a directory of its own;
// the others translate and open through that name and through "app:". The
// name is mounted exactly once, by one thread, and everything resolves to
// that thread's directory or, before its mount, to nothing.
//
// The first calls happen once per process: this program holds this one
// test, and no other may join it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "zelfs.h"

namespace {

constexpr int kThreads = 16;

TEST(FirstCalls, SixteenThreadsAtOnceMountOneNameOnce) {
  zelfs_test::TempDir tmp;
  std::vector<std::string> dirs;
  for (int t = 0; t < kThreads; ++t) {
    const std::string name = "données-" + std::to_string(t);
    tmp.MakeDir(name);
    tmp.WriteFile(name + "/жук.txt", "thread " + std::to_string(t));
    dirs.push_back(tmp / name);
  }
  std::vector<int32_t> codes(kThreads, -1);
  std::vector<std::string> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      if (t % 2 == 0) {
        zelFSMountPath("premier:", dirs[t].c_str());
        codes[t] = zelfsGetLastError();
        return;
      }
      char path[512];
      if (zelFSZelToSyspath("premier:жук.txt", path, sizeof path) != 0) {
        seen[t] = path;
      } else if (zelfsGetLastError() != ZELFS_ERR_NOT_MOUNTED) {
        seen[t] = "(translation failed with a wrong code)";
      }
      StreamStub* stub = zelFSCreateStub(t % 4 == 1 ? "premier:жук.txt" : "жук.txt", 0);
      if (stub) {
        char bytes[64] = {};
        stub->read(stub->stream, bytes, sizeof bytes - 1);
        zelFSDeleteStub(stub);
        seen[t] += std::string("|") + bytes;
      } else if (zelfsGetLastError() != ZELFS_ERR_NOT_MOUNTED) {
        seen[t] += "(stub failed with a wrong code)";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  int winner = -1;
  for (int t = 0; t < kThreads; t += 2) {
    if (codes[t] == ZELFS_OK) {
      EXPECT_EQ(winner, -1) << "threads " << winner << " and " << t << " both mounted the name";
      winner = t;
    } else {
      EXPECT_EQ(codes[t], ZELFS_ERR_ALREADY_EXISTS) << "thread " << t;
    }
  }
  ASSERT_NE(winner, -1) << "no thread mounted the name";
  const std::string path = dirs[winner] + "/жук.txt";
  const std::string bytes = "thread " + std::to_string(winner);
  for (int t = 1; t < kThreads; t += 2) {
    // Nothing mounts "app:", so its stubs fail; "premier:" gives the
    // winner's file, or nothing when it came before the mount.
    std::vector<std::string> allowed = {"", path};
    if (t % 4 == 1) allowed = {"", "|" + bytes, path, path + "|" + bytes};
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), seen[t]), allowed.end())
        << "thread " << t << " saw " << seen[t];
  }
  char path2[512];
  ASSERT_GT(zelFSZelToSyspath("premier:жук.txt", path2, sizeof path2), 0);
  EXPECT_EQ(path2, path);
  zelFSUnmountPath("premier:");
}

}  // namespace
