// Safe saves: between zelfsBeginTrans and zelfsCommitTrans every writing
// open goes to a temporary beside its target; the commit renames each into
// place. Until then the targets keep their old bytes; a handle closed with a
// save open drops it; a commit that cannot replace a target says so and
// loses nothing. Natively, a process killed at random points while saving
// leaves every target with its old or its new bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#endif

namespace {

using zelfs_test::CloseNow;
using zelfs_test::FsPath;
using zelfs_test::Opened;
using zelfs_test::TempDir;

// A save and a load through a record of the handle, as a host makes them.
bool Write(DirHandle* dir, const char* rel, int32_t mode, const std::string& bytes) {
  return zelfs_test::WriteThrough(dir, rel, bytes, mode);
}
std::string Read(DirHandle* dir, const char* rel) {
  return zelfs_test::ReadThrough(dir, rel).value_or("<missing>");
}

// The names in a directory as the system lists them, temporaries included.
std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(path)))
    names.push_back(zelfs_test::Utf8(entry.path().filename()));
  return zelfs_test::Sorted(names);
}

// The names a listing through the handle gives.
std::vector<std::string> Listed(DirHandle* dir, const char* rel) {
  const zelfs::Listing listing(zelfsCreateEnumIndir(dir, rel));
  if (!listing) return {};
  return zelfs_test::Names(listing.get());
}

struct Saving : ::testing::Test {
  void SetUp() override {
    tmp.WriteFile("a.txt", "alpha");
    tmp.WriteFile("b.txt", "beta");
    tmp.WriteFile("c.txt", "gamma");
    dir = zelfsOpenDirEx(tmp.path().c_str(), ZELFS_ALLOW_CHANGES);
    ASSERT_NE(dir, nullptr);
  }
  void TearDown() override { zelfsCloseDir(dir); }
  TempDir tmp;
  DirHandle* dir = nullptr;
};

TEST_F(Saving, TargetsKeepTheirOldBytesUntilTheCommit) {
  ASSERT_TRUE(zelfsBeginTrans(dir));
  ASSERT_TRUE(Write(dir, "a.txt", 1, "ALPHA!"));     // wb: from nothing
  ASSERT_TRUE(Write(dir, "b.txt", 2, "+more"));      // ab: from the old bytes
  ASSERT_TRUE(Write(dir, "new/d.txt", 4, "delta"));  // wb+, parents made
  ASSERT_TRUE(Write(dir, "b.txt", 2, "+again"));     // the same temporary again
  ASSERT_TRUE(Write(dir, "c.txt", 3, "G"));          // rb+: from the old bytes
  // Reads, facts and existence see the old state.
  EXPECT_EQ(Read(dir, "a.txt"), "alpha");
  EXPECT_EQ(Read(dir, "b.txt"), "beta");
  zelfsInfo info{};
  ASSERT_TRUE(zelfsGetInfo(dir, "a.txt", &info));
  EXPECT_EQ(info.size, 5);
  zelfsBool exists = 1;
  ASSERT_TRUE(zelfsIsFileExist(dir, (tmp / "new/d.txt").c_str(), &exists));
  EXPECT_FALSE(exists);
  // The temporaries sit beside their targets; the handle's listing leaves
  // them out.
  EXPECT_EQ(Names(tmp.path()).size(), 7u);  // a b c new, and three temporaries
  EXPECT_EQ(Listed(dir, ""), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "new"}));

  ASSERT_TRUE(zelfsCommitTrans(dir));
  EXPECT_EQ(Read(dir, "a.txt"), "ALPHA!");
  EXPECT_EQ(Read(dir, "b.txt"), "beta+more+again");
  EXPECT_EQ(Read(dir, "c.txt"), "Gamma");
  EXPECT_EQ(Read(dir, "new/d.txt"), "delta");
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "new"}));
  EXPECT_EQ(Names(tmp / "new"), (std::vector<std::string>{"d.txt"}));
  // After the commit, writes go straight to the file again.
  ASSERT_TRUE(Write(dir, "a.txt", 1, "direct"));
  EXPECT_EQ(tmp.ReadFile("a.txt"), "direct");
}

TEST_F(Saving, MisuseIsRefusedAndTheSaveStaysOpen) {
  EXPECT_FALSE(zelfsCommitTrans(dir));  // none open
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  ASSERT_TRUE(zelfsBeginTrans(dir));
  EXPECT_FALSE(zelfsBeginTrans(dir));  // one open already
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  // rb+ needs the file, as without a save.
  EXPECT_FALSE(Opened(zelfsCreateFileIndir(dir, "missing.txt", 3)));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
  zelfs::File open(zelfsCreateFileIndir(dir, "a.txt", 1));
  ASSERT_TRUE(open);
  ASSERT_EQ(zelfsWrite(open.get(), "new", 3), 3);
  EXPECT_FALSE(zelfsCommitTrans(dir));  // a record of the save is open
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(tmp.ReadFile("a.txt"), "alpha");
  ASSERT_TRUE(open.Close());
  ASSERT_TRUE(zelfsCommitTrans(dir));
  EXPECT_EQ(tmp.ReadFile("a.txt"), "new");
  EXPECT_EQ(Names(tmp.path()).size(), 3u);
}

TEST_F(Saving, ClosingTheHandleDropsTheSave) {
  ASSERT_TRUE(zelfsBeginTrans(dir));
  ASSERT_TRUE(Write(dir, "a.txt", 1, "lost"));
  zelfs::File still(zelfsCreateFileIndir(dir, "b.txt", 2));
  ASSERT_TRUE(still);
  ASSERT_EQ(zelfsWrite(still.get(), "lost", 4), 4);
  zelfsCloseDir(dir);
  dir = nullptr;
  EXPECT_EQ(Names(tmp.path()).size(), 4u);  // b's temporary, still open
  CloseNow(still);                          // goes with it
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(tmp.ReadFile("a.txt"), "alpha");
  EXPECT_EQ(tmp.ReadFile("b.txt"), "beta");
}

// A target that cannot be replaced (here a directory put in its place after
// it was written) stops the commit: those before it are in place, it and
// the rest keep their old bytes and their temporaries, and the save stays
// open, so a later commit finishes it.
TEST_F(Saving, AFailedReplacementLosesNothing) {
  ASSERT_TRUE(zelfsBeginTrans(dir));
  ASSERT_TRUE(Write(dir, "a.txt", 1, "A1"));
  ASSERT_TRUE(Write(dir, "b.txt", 1, "B1"));
  ASSERT_TRUE(Write(dir, "c.txt", 1, "C1"));
  std::filesystem::remove(FsPath(tmp / "b.txt"));
  tmp.MakeDir("b.txt/in-the-way");
  EXPECT_FALSE(zelfsCommitTrans(dir));
  const int32_t code = zelfsGetLastError();
  EXPECT_TRUE(code == ZELFS_ERR_IS_A_DIRECTORY || code == ZELFS_ERR_PERMISSION_DENIED ||
              code == ZELFS_ERR_ALREADY_EXISTS)
      << code;
  EXPECT_EQ(tmp.ReadFile("a.txt"), "A1");
  EXPECT_EQ(tmp.ReadFile("c.txt"), "gamma");
  std::filesystem::remove_all(FsPath(tmp / "b.txt"));
  ASSERT_TRUE(zelfsCommitTrans(dir));
  EXPECT_EQ(tmp.ReadFile("b.txt"), "B1");
  EXPECT_EQ(tmp.ReadFile("c.txt"), "C1");
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// Leftovers of a save that never finished have one pattern: listings
// through a handle that allows changes leave them out, other listings show
// them, and they block no later save.
TEST_F(Saving, LeftoverTemporariesAreHiddenAndBlockNothing) {
  tmp.WriteFile(".zelfs~0123456789abcdef.tmp", "half");
  tmp.WriteFile(".zelfs~keep.tmp", "not ours");
  EXPECT_EQ(Listed(dir, ""),
            (std::vector<std::string>{".zelfs~keep.tmp", "a.txt", "b.txt", "c.txt"}));
  zelfs::Dir plain(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(Listed(plain.get(), "").size(), 5u);
  CloseNow(plain);
  ASSERT_TRUE(zelfsBeginTrans(dir));
  ASSERT_TRUE(Write(dir, "a.txt", 1, "saved"));
  ASSERT_TRUE(zelfsCommitTrans(dir));
  EXPECT_EQ(tmp.ReadFile("a.txt"), "saved");
}

// Inside a save, paths obey the handle's flags: confined, nothing outside
// is opened or made; ignoring case, the existing variant is the target.
TEST(SavingWithFlags, ConfinedAndIgnoringCase) {
  TempDir tmp;
  tmp.MakeDir("root/Sub");
  tmp.WriteFile("root/Sub/Save.txt", "old");
  tmp.WriteFile("outside.txt", "outside");
  zelfs::Dir dir(zelfsOpenDirEx((tmp / "root").c_str(), ZELFS_ALLOW_CHANGES |
                                                            ZELFS_CONFINE_TO_ROOT |
                                                            ZELFS_MATCH_CASE_INSENSITIVE));
  ASSERT_TRUE(dir);
  ASSERT_TRUE(zelfsBeginTrans(dir.get()));
  EXPECT_FALSE(Opened(zelfsCreateFileIndir(dir.get(), "../outside.txt", 1)));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_OUTSIDE_ROOT);
  ASSERT_TRUE(Write(dir.get(), "SUB/save.TXT", 2, "+new"));
  ASSERT_TRUE(Write(dir.get(), "sub/made/new.txt", 1, "made"));
  ASSERT_TRUE(zelfsCommitTrans(dir.get()));
  CloseNow(dir);
  EXPECT_EQ(tmp.ReadFile("root/Sub/Save.txt"), "old+new");
  EXPECT_EQ(tmp.ReadFile("root/Sub/made/new.txt"), "made");
  EXPECT_EQ(Names(tmp / "root/Sub"), (std::vector<std::string>{"Save.txt", "made"}));
  EXPECT_EQ(tmp.ReadFile("outside.txt"), "outside");
}

#ifdef _WIN32
// Under Wine: a target held open without sharing (as a scanner holds one)
// makes the commit fail after its retries; nothing is lost, and once the
// file is let go the next commit finishes.
TEST_F(Saving, AHeldTargetIsReportedAndLosesNothing) {
  ASSERT_TRUE(zelfsBeginTrans(dir));
  ASSERT_TRUE(Write(dir, "a.txt", 1, "A1"));
  ASSERT_TRUE(Write(dir, "b.txt", 1, "B1"));
  const std::wstring held = FsPath(tmp / "b.txt").wstring();
  HANDLE handle = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(zelfsCommitTrans(dir));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_PERMISSION_DENIED);
  CloseHandle(handle);
  EXPECT_EQ(tmp.ReadFile("a.txt"), "A1");
  EXPECT_EQ(tmp.ReadFile("b.txt"), "beta");
  ASSERT_TRUE(zelfsCommitTrans(dir));
  EXPECT_EQ(tmp.ReadFile("b.txt"), "B1");
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}
#else
// Generation g of target t: a header and bytes that depend on both, a
// length that changes with g, so a short, empty or mixed file shows.
std::string Generation(int target, long g) {
  std::string bytes = "t" + std::to_string(target) + " g" + std::to_string(g) + ":";
  const std::size_t length = 512 + static_cast<std::size_t>((g * 7919 + target * 104729) % 40000);
  for (std::size_t i = bytes.size(); i < length; ++i)
    bytes.push_back(static_cast<char>('a' + (g + target + static_cast<long>(i)) % 26));
  return bytes;
}

// The generation a file's bytes are, or -1 when they are none.
long WhichGeneration(int target, const std::string& bytes) {
  const std::string head = "t" + std::to_string(target) + " g";
  if (bytes.compare(0, head.size(), head) != 0) return -1;
  const long g = std::strtol(bytes.c_str() + head.size(), nullptr, 10);
  return Generation(target, g) == bytes ? g : -1;
}

// Hundreds of runs: a child saves four files in one save after another
// until it is killed at a random moment; after each, every target holds one
// whole generation, never an older one than before the run.
TEST(SavingKilled, EveryTargetHoldsItsOldOrNewBytes) {
  TempDir tmp;
  constexpr int kTargets = 4;
  const char* names[kTargets] = {"one.sav", "sub/two.sav", "three.sav", "sub/four.sav"};
  tmp.MakeDir("sub");
  for (int t = 0; t < kTargets; ++t) tmp.WriteFile(names[t], Generation(t, 0));
  // The kills are spread over about three saves' time, measured here, so
  // that they fall before, inside and after commits on a fast disk or a slow
  // one.
  const auto start = std::chrono::steady_clock::now();
  {
    zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), ZELFS_ALLOW_CHANGES));
    ASSERT_TRUE(dir);
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(zelfsBeginTrans(dir.get()));
      for (int t = 0; t < kTargets; ++t)
        ASSERT_TRUE(Write(dir.get(), names[t], 1, Generation(t, 0)));
      ASSERT_TRUE(zelfsCommitTrans(dir.get()));
    }
  }
  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delayUs(0, static_cast<long>(spread) + 200);
  long last[kTargets] = {0, 0, 0, 0};
  int committedRuns = 0;
  constexpr int kRuns = 300;
  for (int run = 1; run <= kRuns; ++run) {
    const long base = static_cast<long>(run) * 100000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), ZELFS_ALLOW_CHANGES));
      for (long g = base + 1;; ++g) {
        if (!dir || !zelfsBeginTrans(dir.get())) _exit(2);
        for (int t = 0; t < kTargets; ++t)
          if (!Write(dir.get(), names[t], t % 2 ? 1 : 4, Generation(t, g))) _exit(3);
        if (!zelfsCommitTrans(dir.get())) _exit(4);
      }
    }
    usleep(static_cast<useconds_t>(delayUs(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    bool moved = false;
    for (int t = 0; t < kTargets; ++t) {
      const long g = WhichGeneration(t, tmp.ReadFile(names[t]));
      ASSERT_GE(g, 0) << names[t] << " after run " << run << " holds no whole generation";
      ASSERT_TRUE(g == last[t] || g > base) << names[t] << " went back in run " << run;
      moved = moved || g != last[t];
      last[t] = g;
    }
    committedRuns += moved ? 1 : 0;
  }
  // The kills fell both before and after commits.
  EXPECT_GT(committedRuns, 0);
  EXPECT_LT(committedRuns, kRuns);
  // Leftovers from the kills are out of the handle's listings.
  zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), ZELFS_ALLOW_CHANGES));
  ASSERT_TRUE(dir);
  EXPECT_EQ(Listed(dir.get(), ""), (std::vector<std::string>{"one.sav", "sub", "three.sav"}));
  EXPECT_EQ(Listed(dir.get(), "sub/"), (std::vector<std::string>{"four.sav", "two.sav"}));
}
#endif

}  // namespace
