// The mounted namespace through the exports: mounting and unmounting names,
// translating virtual paths into system paths (with the exact buffer
// contract), and creating system directories.
//
// The mount table is shared by every test in this program: each test mounts
// its own names and unmounts them when it ends, so the order of tests does
// not matter. Tests that need the name "app:" first check that it is free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::kSentinel;
using zelfs_test::Mounted;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

/// The resolved text, through the length query and then a buffer one byte
/// longer than the length (which must receive the terminator). Empty when
/// the path does not resolve.
std::string Resolve(const std::string& path) {
  const int32_t length = zelFSZelToSyspath(path.c_str(), nullptr, 0);
  EXPECT_GE(length, 0) << path;
  if (length <= 0) return std::string();
  std::string buffer(static_cast<std::size_t>(length) + 1, kSentinel);
  EXPECT_EQ(zelFSZelToSyspath(path.c_str(), buffer.data(), length + 1), length) << path;
  EXPECT_EQ(buffer.back(), '\0') << path;
  buffer.pop_back();
  return buffer;
}

bool AppIsFree() { return zelFSZelToSyspath("app:", nullptr, 0) == 0; }

TEST(Resolve, JoinsTheMountPathAndTheRestAsText) {
  ASSERT_TRUE(AppIsFree()) << "another test left \"app:\" mounted";
  TempDir tmp;
  zelFSInitFileSystem();  // does nothing; the table is made on first use
  Mounted app("app:", tmp.path());
  zelFSInitFileSystem();  // and leaves existing mounts alone

  const std::string& root = tmp.path();
  // Nothing here needs to exist: resolution is text only.
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"app:textures/a.png", root + "/textures/a.png"},
      {"app:", root + "/"},
      {"app:textures\\a.png", root + "/textures/a.png"},
      {"app:a\\]b\\]cdefgh\\", root + "/a/]b/]cdefgh/"},       // ']' is one above '\\'
      {"app:\\données\\жук.png", root + "//données/жук.png"},  // no separator is removed
      {"app:a//b/", root + "/a//b/"},                          // nor collapsed
      {"app:x:y", root + "/x:y"},                              // only the first ':' splits
      {"app:../café", root + "/../café"},                      // '..' stays text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zelFSZelToSyspath(c.path, nullptr, 0), static_cast<int32_t>(c.expected.size()))
        << c.path;
    EXPECT_EQ(Resolve(c.path), c.expected) << c.path;
  }
}

TEST(Resolve, UsesTheMountPathAsGivenAfterNormalising) {
  TempDir tmp;
  const std::string& root = tmp.path();
  const struct {
    std::string sysPath;
    std::string expected;
  } cases[] = {
      {root + "/", root + "//textures/a.png"},  // the doubled separator is kept
      {Backslashed(root), root + "/textures/a.png"},
      {Backslashed(root) + "\\", root + "//textures/a.png"},
      // One trailing ':' is dropped, for the directory and the translation
      // alike, so the translation names the file a stub opens.
      {root + ":", root + "/textures/a.png"},
  };
  for (const auto& c : cases) {
    Mounted mount(UniqueName("données"), c.sysPath);
    EXPECT_EQ(Resolve(mount + "textures/a.png"), c.expected) << c.sysPath;
  }
}

TEST(Resolve, NamesAreNormalisedAndComparedExactly) {
  TempDir tmp;
  const std::string name = UniqueName("sous\\dossier");  // stored as sous/dossier-N:
  Mounted mount(name, tmp.path());
  std::string slashed = name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');

  EXPECT_EQ(Resolve(name + "x"), tmp / "x");
  EXPECT_EQ(Resolve(slashed + "x"), tmp / "x");
  std::string upper = slashed;
  upper[0] = 'S';
  EXPECT_EQ(Resolve(upper + "x"), "");  // case-sensitive
  zelFSUnmountPath(slashed.c_str());    // the same key as name
  EXPECT_EQ(Resolve(name + "x"), "");
}

TEST(Resolve, WhatDoesNotResolveGivesZero) {
  ASSERT_TRUE(AppIsFree()) << "another test left \"app:\" mounted";
  TempDir tmp;
  Mounted app("app:", tmp.path());
  const std::string name = UniqueName("жук");
  Mounted other(name, tmp.path());
  std::string bare = name;
  bare.pop_back();

  // "textures/a.png" has no ':', and there is no default name here.
  const std::string paths[] = {
      "textures/a.png", "App:x",      "APP:x", "app",      " app:x", ":x",
      "dir/app:x",      "dir\\app:x", bare,    bare + "x",
  };
  for (const std::string& path : paths) {
    EXPECT_EQ(zelFSZelToSyspath(path.c_str(), nullptr, 0), 0) << path;
    // With a buffer, the first len bytes become zeros and the rest stay.
    char buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), kSentinel);
    EXPECT_EQ(zelFSZelToSyspath(path.c_str(), buffer, 8), 0) << path;
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '\0') + std::string(4, kSentinel))
        << path;
  }
}

TEST(Resolve, CopiesIntoTheBufferAsStrncpyDoes) {
  TempDir tmp;
  Mounted mount(UniqueName("café"), tmp.path());
  const std::string path = mount + "données/жук.png";
  const std::string result = tmp / "données/жук.png";
  const std::size_t size = result.size();
  const int32_t length = static_cast<int32_t>(size);
  ASSERT_EQ(zelFSZelToSyspath(path.c_str(), nullptr, 0), length);

  // Every len from 1 to past the end: the first min(len, size) bytes of the
  // result, zeros up to len, and nothing written past len.
  const std::size_t total = size + 8;
  for (std::size_t len = 1; len <= size + 4; ++len) {
    std::string buffer(total, kSentinel);
    EXPECT_EQ(zelFSZelToSyspath(path.c_str(), buffer.data(), static_cast<int32_t>(len)), length)
        << "len " << len;
    std::string expected(total, kSentinel);
    for (std::size_t i = 0; i < len; ++i) expected[i] = i < size ? result[i] : '\0';
    EXPECT_EQ(buffer, expected) << "len " << len;
  }

  // len 0 asks for the length only: the buffer is not touched.
  std::string buffer(total, kSentinel);
  EXPECT_EQ(zelFSZelToSyspath(path.c_str(), buffer.data(), 0), length);
  EXPECT_EQ(buffer, std::string(total, kSentinel));
}

TEST(Resolve, TranslatesIntoTheBufferHoldingThePath) {
  TempDir tmp;
  Mounted mount(UniqueName("en place"), tmp.path());
  const std::string path = mount + "sous\\a.png";
  const std::string result = tmp / "sous/a.png";
  // The buffer starts at the path itself, or a few bytes into it: the
  // result is the same as from a separate copy.
  for (const std::size_t offset : {std::size_t{0}, std::size_t{3}}) {
    std::string buffer(result.size() + 16, kSentinel);
    buffer.replace(0, path.size() + 1, path.c_str(), path.size() + 1);
    const int32_t len = static_cast<int32_t>(result.size() + 1);
    EXPECT_EQ(zelFSZelToSyspath(buffer.data(), &buffer[offset], len),
              static_cast<int32_t>(result.size()))
        << "offset " << offset;
    EXPECT_EQ(std::string(buffer.c_str() + offset), result) << "offset " << offset;
  }
}

TEST(Mount, TheFirstMountOfANameStays) {
  TempDir first;
  TempDir second;
  const std::string name = UniqueName("données");
  Mounted mount(name, first.path());
  zelFSMountPath(name.c_str(), second.path().c_str());
  EXPECT_EQ(Resolve(name + "a.txt"), first / "a.txt");
  zelFSMountPath(Backslashed(name).c_str(), second.path().c_str());  // the same name
  EXPECT_EQ(Resolve(name + "a.txt"), first / "a.txt");
}

TEST(Mount, WhatIsNotAnExistingDirectoryMountsNothing) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  tmp.MakeDir("données");
  const std::string refused[] = {
      tmp / "missing",   tmp / "missing/", tmp / "café.txt", tmp / "café.txt/",
      tmp / "données::",  // only one ':' is dropped
  };
  for (const std::string& sysPath : refused) {
    const std::string name = UniqueName("жук");
    {
      Mounted mount(name, sysPath);
      EXPECT_EQ(Resolve(name + "a.txt"), "") << sysPath;
    }
    // Nothing was registered, so the name is still free for a good mount.
    zelFSMountPath(name.c_str(), (tmp / "données").c_str());
    EXPECT_EQ(Resolve(name + "a.txt"), tmp / "données/a.txt") << sysPath;
    zelFSUnmountPath(name.c_str());
  }
  EXPECT_EQ(tmp.Tree(), (std::vector<std::string>{"café.txt", "données"}));
}

TEST(Unmount, RemovesExactlyTheNameGiven) {
  TempDir first;
  TempDir second;
  const std::string name = UniqueName("données");
  Mounted mount(name, first.path());
  std::string bare = name;
  bare.pop_back();
  std::string upper = name;
  upper[0] = 'D';

  for (const std::string& other : {UniqueName("données"), bare, upper, std::string(":")}) {
    zelFSUnmountPath(other.c_str());
    EXPECT_EQ(Resolve(name + "a.txt"), first / "a.txt") << other;
  }

  zelFSUnmountPath(name.c_str());
  EXPECT_EQ(Resolve(name + "a.txt"), "");
  zelFSUnmountPath(name.c_str());  // no longer mounted: nothing happens

  zelFSMountPath(name.c_str(), second.path().c_str());
  EXPECT_EQ(Resolve(name + "a.txt"), second / "a.txt");
}

TEST(Mount, ANameWithoutATrailingColonNeverResolves) {
  TempDir first;
  TempDir second;
  std::string withColon = UniqueName("жук");
  std::string bare = withColon;
  bare.pop_back();
  Mounted plain(bare, first.path());
  for (const std::string& path : {bare + ":a.txt", bare, bare + "a.txt", bare + "/a.txt"}) {
    EXPECT_EQ(Resolve(path), "") << path;
  }
  // "name" and "name:" are different names: the first does not hold the second.
  Mounted colon(withColon, second.path());
  EXPECT_EQ(Resolve(withColon + "a.txt"), second / "a.txt");

  // A ':' inside a name: prefixes end at the first ':', so none matches it.
  TempDir third;
  const std::string inner = "a:" + UniqueName("b");
  Mounted innerMount(inner, third.path());
  EXPECT_EQ(Resolve(inner + "a.txt"), "");
}

TEST(CreateDirectory, CreatesOneLevelAtASystemPath) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");

  const struct {
    std::string path;
    int32_t result;
  } cases[] = {
      {tmp / "données", 1},
      {tmp / "données", 0},  // exists
      {tmp / "café.txt", 0},
      {tmp / "manquant/жук", 0},  // the parent is missing: one level only
      {tmp / "café.txt/жук", 0},
      {Backslashed(tmp / "données\\жук"), 1},
      {tmp / "nouveau/", 1},
      {tmp / "nouveau//", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zelFSCreateDirectory(c.path.c_str()), c.result) << c.path;
  }
  EXPECT_EQ(tmp.Tree(),
            (std::vector<std::string>{"café.txt", "données", "données/жук", "nouveau"}));
}

TEST(CreateDirectory, DoesNotResolveThroughTheMounts) {
  ASSERT_TRUE(AppIsFree()) << "another test left \"app:\" mounted";
  TempDir mountRoot;
  TempDir work;
  Mounted app("app:", mountRoot.path());
  zelfs_test::CurrentDirGuard cwd(work.path());

  // The text is a system path relative to the current directory, never a
  // path inside the mount.
  const int32_t created = zelFSCreateDirectory("app:new");
#if defined(_WIN32)
  // Windows allows no ':' in a name and refuses; Wine makes the directory
  // with its ':' on the Unix side. Either way the answer matches the disk.
  EXPECT_EQ(work.Tree(),
            created == 1 ? std::vector<std::string>{"app:new"} : std::vector<std::string>{});
#else
  EXPECT_EQ(created, 1);
  EXPECT_EQ(work.Tree(), std::vector<std::string>{"app:new"});
  EXPECT_TRUE(work.IsDir("app:new"));
#endif
  EXPECT_EQ(mountRoot.Tree(), std::vector<std::string>{});
}

}  // namespace
