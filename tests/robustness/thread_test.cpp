// Threads without a lock of the host's: separate directory handles share no
// state; one handle serves several threads at once; and the namespace is
// resolved, translated and opened through by many threads while others mount
// and unmount. Run under ThreadSanitizer they show no race; anywhere they
// show that no thread sees another's bytes, names or error codes, and that
// no resolution gives a path no mount gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/mounts.h"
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

// One handle, eight threads: opens, reads, listings and existence questions
// through it at once, each thread with records of its own.
TEST(Threads, OneHandleServesThreadsAtOnce) {
  TempDir tmp;
  tmp.MakeDir("données/жук");
  for (int t = 0; t < kThreads; ++t)
    tmp.WriteFile("données/жук/café-" + std::to_string(t) + ".bin", Bytes(t, t));
  DirHandle* dir = zelfsOpenDir((tmp / "données").c_str());
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> failures(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      const std::string mine = "жук/café-" + std::to_string(t) + ".bin";
      const std::string bytes = Bytes(t, t);
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        OpenRecord* file = zelfsCreateFileIndir(dir, mine.c_str(), 0);
        std::string back(bytes.size() + 1, '\0');
        const int32_t got =
            file ? zelfsRead(file, &back[0], static_cast<int32_t>(back.size())) : -1;
        zelfsCloseFile(file);
        if (got != static_cast<int32_t>(bytes.size()) || back.compare(0, bytes.size(), bytes) != 0)
          failures[t] = "read through the shared handle differs";
        OpenRecord* listing = zelfsCreateEnumIndir(dir, "жук/");
        int listed = 0;
        while (listing && zelfsMoveNext(listing)) ++listed;
        zelfsCloseEnum(listing);
        if (listed != kThreads) failures[t] = "listing through the shared handle differs";
        zelfsBool exists = 0;
        if (!zelfsIsFileExist(dir, (tmp / ("données/" + mine)).c_str(), &exists) || !exists)
          failures[t] = "existence answer wrong";
        // A failure on this thread leaves its own code, whatever the others do.
        if (zelfsCreateFileIndir(dir, "жук/absent.bin", 0) ||
            zelfsGetLastError() != ZELFS_ERR_NOT_FOUND)
          failures[t] = "the code of a missing file is not this thread's";
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  zelfsCloseDir(dir);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

// The namespace under load. Shared names are each mounted on one of two
// directories and moved between them while readers resolve, translate and
// open through them; owners mount, use and unmount names of their own. Every
// file holds bytes that name its directory and itself, so a stub that read
// through a stale or half-changed entry would show it.
class Namespace {
 public:
  static constexpr int kDirs = 8;
  static constexpr int kFiles = 4;
  static constexpr int kShared = 256;
  static constexpr int kReaders = 12;
  static constexpr int kRemounters = 2;
  static constexpr int kOwners = 2;
  static constexpr int kOwnNames = 16;
  // Each thread works until the time is up, and at least this many rounds,
  // however slowly it is scheduled (under valgrind, one thread at a time).
  // A writer kept out by readers, or readers by a writer, never gets there:
  // the test then runs into its time-out.
  static constexpr int kMinRounds = 32;
  using Clock = std::chrono::steady_clock;

  Namespace() {
    for (int d = 0; d < kDirs; ++d) {
      tmp_.MakeDir(DirName(d));
      for (int k = 0; k < kFiles; ++k) tmp_.WriteFile(DirName(d) + "/" + FileName(k), Bytes(d, k));
    }
    for (int n = 0; n < kShared; ++n) {
      zelFSMountPath(Shared(n).c_str(), Dir(First(n)).c_str());
      EXPECT_EQ(zelfsGetLastError(), ZELFS_OK) << Shared(n);
    }
  }
  ~Namespace() {
    for (int n = 0; n < kShared; ++n) zelFSUnmountPath(Shared(n).c_str());
  }

  static std::string DirName(int d) { return "données-" + std::to_string(d); }
  static std::string FileName(int k) { return "жук-" + std::to_string(k) + ".bin"; }
  // Bytes of a different length for each file of each directory.
  static std::string Bytes(int d, int k) {
    std::string bytes(static_cast<std::size_t>(40 + 9 * d + 97 * k), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(d * 17 + k * 5 + static_cast<int>(i) * 3);
    return bytes;
  }
  std::string Dir(int d) const { return tmp_ / DirName(d); }
  std::string Shared(int n) const { return prefix_ + "-" + std::to_string(n) + ":"; }
  std::string Own(int owner, int j) const {
    return prefix_ + "-own-" + std::to_string(owner) + "-" + std::to_string(j) + ":";
  }
  // The two directories a shared name is ever mounted on.
  static int First(int n) { return n % kDirs; }
  static int Second(int n) { return (n + 3) % kDirs; }

  // The stub's whole content, or "(null)" when it could not be opened.
  static std::string ReadAll(StreamStub* stub) {
    if (!stub) return "(null)";
    std::string bytes(2048, '\0');
    const int32_t got = stub->read(stub->stream, &bytes[0], static_cast<int32_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return bytes;
  }

  // One reader's work until the deadline; what went wrong, or nothing.
  std::string Read(int reader, Clock::time_point end, int& opened) const {
    std::mt19937 random(static_cast<unsigned>(reader) * 7919u + 1u);
    StreamStub* held = nullptr;  // opened one round, read the next
    std::string heldBytes[2];
    char path[1024];
    for (int round = 0; round < kMinRounds || Clock::now() < end; ++round) {
      const int n = static_cast<int>(random() % kShared);
      const int k = static_cast<int>(random() % kFiles);
      const std::string rest = FileName(k);
      const std::string virtualPath = Shared(n) + rest;

      const int32_t length = zelFSZelToSyspath(virtualPath.c_str(), path, sizeof path);
      if (length == 0) {
        // Between an unmount and the mount that follows it.
        if (zelfsGetLastError() != ZELFS_ERR_NOT_MOUNTED)
          return "translation failed with a wrong code";
      } else if (path != Dir(First(n)) + "/" + rest && path != Dir(Second(n)) + "/" + rest) {
        return std::string("translation no mount gave: ") + path;
      } else if (length != static_cast<int32_t>(std::strlen(path))) {
        return "translation's length is not its text's";
      }

      StreamStub* stub = zelFSCreateStub(virtualPath.c_str(), 0);
      if (!stub && zelfsGetLastError() != ZELFS_ERR_NOT_MOUNTED)
        return "stub failed with a wrong code";
      // Read the stub of the round before: its name may be gone by now.
      if (held) {
        const std::string bytes = ReadAll(held);
        zelFSDeleteStub(held);
        if (bytes != heldBytes[0] && bytes != heldBytes[1])
          return "a stub read bytes no mount gave";
        ++opened;
      }
      held = stub;
      heldBytes[0] = Bytes(First(n), k);
      heldBytes[1] = Bytes(Second(n), k);

      // An owner's name is mounted on its own directory, or not at all.
      const int owner = static_cast<int>(random() % kOwners);
      const int j = static_cast<int>(random() % kOwnNames);
      if (zelFSZelToSyspath((Own(owner, j) + rest).c_str(), path, sizeof path) != 0 &&
          path != Dir(owner) + "/" + rest)
        return std::string("translation of an owner's name no mount gave: ") + path;
    }
    const std::string bytes = ReadAll(held);
    zelFSDeleteStub(held);
    if (held && bytes != heldBytes[0] && bytes != heldBytes[1])
      return "a stub read bytes no mount gave";
    return "";
  }

  // Moves this remounter's shared names between their two directories; no
  // other thread unmounts them, so each unmount and mount must take effect.
  std::string Remount(int remounter, Clock::time_point end, int& moves) const {
    std::mt19937 random(static_cast<unsigned>(remounter) + 17u);
    std::vector<bool> onSecond(kShared, false);
    while (moves < kMinRounds || Clock::now() < end) {
      const int n = static_cast<int>(random() % (kShared / kRemounters)) * kRemounters + remounter;
      zelFSUnmountPath(Shared(n).c_str());
      if (zelfsGetLastError() != ZELFS_OK) return "unmount of a mounted name failed";
      onSecond[n] = !onSecond[n];
      zelFSMountPath(Shared(n).c_str(), Dir(onSecond[n] ? Second(n) : First(n)).c_str());
      if (zelfsGetLastError() != ZELFS_OK) return "mount of a free name failed";
      ++moves;
    }
    return "";
  }

  // Mounts this owner's names on its directory, uses and unmounts them.
  std::string Owner(int owner, Clock::time_point end, int& rounds) const {
    char path[1024];
    while (rounds < kMinRounds / kOwnNames + 1 || Clock::now() < end) {
      for (int j = 0; j < kOwnNames; ++j) {
        zelFSMountPath(Own(owner, j).c_str(), Dir(owner).c_str());
        if (zelfsGetLastError() != ZELFS_OK) return "mount of an owned name failed";
      }
      for (int j = 0; j < kOwnNames; ++j) {
        const int k = j % kFiles;
        const std::string virtualPath = Own(owner, j) + FileName(k);
        if (zelFSZelToSyspath(virtualPath.c_str(), path, sizeof path) == 0 ||
            path != Dir(owner) + "/" + FileName(k))
          return "translation of an owned name differs";
        StreamStub* stub = zelFSCreateStub(virtualPath.c_str(), 0);
        zelFSUnmountPath(Own(owner, j).c_str());
        if (zelfsGetLastError() != ZELFS_OK) return "unmount of an owned name failed";
        // Unmounted, the name resolves no more; the stub still reads.
        if (zelFSZelToSyspath(virtualPath.c_str(), path, sizeof path) != 0 ||
            zelfsGetLastError() != ZELFS_ERR_NOT_MOUNTED)
          return "an unmounted name still resolves";
        const std::string bytes = ReadAll(stub);
        zelFSDeleteStub(stub);
        if (bytes != Bytes(owner, k)) return "a stub of an owned name read other bytes";
      }
      ++rounds;
    }
    return "";
  }

 private:
  TempDir tmp_;
  // A stem no other test uses (its trailing ':' dropped: the names add theirs).
  std::string prefix_ = [] {
    std::string name = zelfs_test::UniqueName("charge");
    name.pop_back();
    return name;
  }();
};

TEST(Threads, NamespaceResolvesWhileNamesComeAndGo) {
#if defined(_WIN32)
  // The Wine server handles every open in turn: a little longer for as many.
  const auto duration = std::chrono::milliseconds(3000);
#else
  const auto duration = std::chrono::milliseconds(2000);
#endif
  Namespace space;
  constexpr int kAll = Namespace::kReaders + Namespace::kRemounters + Namespace::kOwners;
  std::vector<std::string> failures(kAll);
  std::vector<int> done(kAll, 0);
  std::atomic<bool> go{false};
  std::chrono::steady_clock::time_point end;
  std::vector<std::thread> threads;
  for (int t = 0; t < kAll; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      if (t < Namespace::kReaders) {
        failures[t] = space.Read(t, end, done[t]);
      } else if (t < Namespace::kReaders + Namespace::kRemounters) {
        failures[t] = space.Remount(t - Namespace::kReaders, end, done[t]);
      } else {
        failures[t] = space.Owner(t - Namespace::kReaders - Namespace::kRemounters, end, done[t]);
      }
    });
  }
  end = std::chrono::steady_clock::now() + duration;
  go = true;
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kAll; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
    // Stubs were read: not every open fell between an unmount and a mount.
    if (t < Namespace::kReaders) {
      EXPECT_GT(done[t], 0) << "reader " << t << " read no stub";
    }
  }
}

}  // namespace
