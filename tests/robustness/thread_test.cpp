// Separate directory handles share no state: eight threads, each with its
// own handle on its own directory, open, write, read back, list and close
// their files at the same time. Run under ThreadSanitizer it shows no race;
// anywhere it shows that no thread sees another's bytes or names.
//
// Only the handle family is used from the threads: the host serialises the
// namespace calls, as the header says.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::TempDir;

constexpr int kThreads = 8;
constexpr int kRounds = 40;

std::string Bytes(int thread, int round) {
  std::string bytes(static_cast<std::size_t>(100 + 37 * round), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(thread * 31 + round * 7 + static_cast<int>(i));
  }
  return bytes;
}

// One thread's work; returns what went wrong, or nothing.
std::string Work(const std::string& root, int thread, const std::atomic<bool>& go) {
  while (!go.load()) std::this_thread::yield();
  DirHandle* dir = zelfsOpenDir(root.c_str());
  if (!dir) return "zelfsOpenDir failed";
  std::set<std::string> names;
  OpenRecord* outlivesHandle = nullptr;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "café-" + std::to_string(round % 6) + ".bin";
    const std::string bytes = Bytes(thread, round);
    const int32_t size = static_cast<int32_t>(bytes.size());
    names.insert(name);

    // Write, then read back through the same record ("wb+", parents made).
    OpenRecord* file = zelfsCreateFileIndir(dir, ("жук/" + name).c_str(), 4);
    if (!file) return "open for writing failed in round " + std::to_string(round);
    if (zelfsWrite(file, bytes.data(), size) != size) return "short write";
    if (zelfsSeek(file, 0, 0) != 0 || zelfsTell(file) != 0) return "seek to start failed";
    std::string back(bytes.size(), '\0');
    if (zelfsRead(file, &back[0], size) != size || back != bytes) return "read back differs";
    zelfsCloseFile(file);

    // Again from the path, through a record that owns its own handle.
    OpenRecord* owning = zelfsCreateFile((root + ":жук/" + name).c_str(), 0);
    if (!owning) return "open by path failed";
    std::string again(bytes.size() + 1, '\0');
    if (zelfsRead(owning, &again[0], size + 1) != size || again.substr(0, bytes.size()) != bytes)
      return "read by path differs";
    if (zelfsError(owning) == 0) return "no end of file after reading past it";
    zelfsCloseFile(owning);

    // The listing holds this thread's names and no others.
    OpenRecord* listing = zelfsCreateEnumIndir(dir, "жук/");
    if (!listing) return "listing failed";
    std::vector<std::string> listed;
    while (zelfsMoveNext(listing)) {
      char* full = nullptr;
      if (!zelfsGetFullName(listing, &full)) return "no full name";
      listed.push_back(full);
      zelfsFreeString(full);
    }
    zelfsCloseEnum(listing);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const std::string& n : names) expected.push_back("жук/" + n);
    if (listed != expected) return "listing differs in round " + std::to_string(round);

    zelfsBool exists = 0;
    if (!zelfsIsFileExist(dir, (root + "/жук/" + name).c_str(), &exists) || !exists)
      return "existence answer wrong";
    if (round == kRounds - 1)
      outlivesHandle = zelfsCreateFileIndir(dir, ("жук/" + name).c_str(), 0);
  }
  zelfsCloseDir(dir);
  // A record keeps working after its handle is closed.
  char byte = 0;
  bool read = outlivesHandle && zelfsRead(outlivesHandle, &byte, 1) == 1;
  zelfsCloseFile(outlivesHandle);
  return read ? "" : "record unusable after its handle closed";
}

TEST(Threads, OneHandlePerThreadSharesNothing) {
  TempDir tmp;
  std::vector<std::string> roots, failures(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    tmp.MakeDir("données-" + std::to_string(t));
    roots.push_back(tmp / ("données-" + std::to_string(t)));
  }
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { failures[t] = Work(roots[t], t, go); });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  // Each directory holds exactly its own thread's last bytes.
  for (int t = 0; t < kThreads; ++t) {
    for (int round = kRounds - 6; round < kRounds; ++round) {
      EXPECT_EQ(tmp.ReadFile("données-" + std::to_string(t) + "/жук/café-" +
                             std::to_string(round % 6) + ".bin"),
                Bytes(t, round));
    }
  }
}

}  // namespace
