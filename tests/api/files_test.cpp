// Files through the exports: parent creation, records outliving their
// handle, and opening straight from a path. What each open mode does,
// switching direction in the update modes, and seeking (the position, the
// end-of-file indicator, positions past 2 GiB) are checked for every kind of
// stream in streams_test.cpp; null records, bad counts and buffers and
// records of the wrong kind in bad_input_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::CloseNow;
using zelfs_test::Opened;
using zelfs_test::ReadRest;
using zelfs_test::TempDir;
using zelfs_test::WriteText;

/// A directory handle on a temporary directory, closed at the end.
class DirFixture {
 public:
  const TempDir& tmp() const { return tmp_; }
  DirHandle* dir() const { return dir_.get(); }
  zelfs::File Open(const std::string& rel, int32_t mode) const {
    return zelfs::File(zelfsCreateFileIndir(dir_.get(), rel.c_str(), mode));
  }

 private:
  TempDir tmp_;
  zelfs::Dir dir_{zelfsOpenDir(tmp_.path().c_str())};
};

const std::string kOriginal = "0123456789";

// ---- Parent directories ----------------------------------------------------

TEST(ParentCreation, BackslashesInTheRelativePathAreSeparators) {
  DirFixture fx;
  ASSERT_TRUE(fx.Open("données\\жук\\café.bin", 1));
  EXPECT_EQ(fx.tmp().Tree(),
            (std::vector<std::string>{"données", "données/жук", "données/жук/café.bin"}));
}

// A parent that exists as a file cannot be made; the open fails cleanly.
TEST(ParentCreation, AParentThatIsAFileFailsTheOpen) {
  DirFixture fx;
  fx.tmp().WriteFile("café", "file");
  EXPECT_FALSE(fx.Open("café/жук.bin", 1));
  EXPECT_FALSE(fx.Open("café/sub/жук.bin", 4));
  EXPECT_EQ(fx.tmp().Tree(), std::vector<std::string>{"café"});
  EXPECT_EQ(fx.tmp().ReadFile("café"), "file");
}

// Parent creation ends at the first level that neither exists nor can be
// made: below a file, 10,000 levels cost one refused level, not 10,000 (a
// walk through every level took minutes under Wine).
TEST(ParentCreation, StopsAtTheFirstLevelThatCannotBeMade) {
  DirFixture fx;
  fx.tmp().WriteFile("café", "file");
  for (int levels : {100, 10000}) {
    std::string deep = "café";
    for (int level = 0; level < levels; ++level) deep += "/n";
    deep += "/x.bin";
    EXPECT_FALSE(fx.Open(deep, 1)) << levels;
    // Linux refuses the longer path for its length before anything else.
    if (levels == 100) {
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
    }
  }
  EXPECT_EQ(fx.tmp().Tree(), std::vector<std::string>{"café"});
}

// However many levels exist already (none, some, all but the last, all),
// exactly the missing ones are made, from the deepest existing one down; a
// file in the way ends the walk there with nothing made below it.
TEST(ParentCreation, MakesExactlyTheMissingLevelsBelowTheDeepestThatExists) {
  struct Case {
    const char* rel;
    bool opens;
    std::vector<std::string> made;  // beyond a/, a/b/, a/b/c/ and a/f
  };
  const Case cases[] = {
      {"a/b/c/x.bin", true, {"a/b/c/x.bin"}},
      {"a/b/c/d/x.bin", true, {"a/b/c/d", "a/b/c/d/x.bin"}},
      {"a/b/c/d/e/g/x.bin", true, {"a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/g", "a/b/c/d/e/g/x.bin"}},
      {"a/b/d/x.bin", true, {"a/b/d", "a/b/d/x.bin"}},
      {"n/o/x.bin", true, {"n", "n/o", "n/o/x.bin"}},
      {"a/f/d/e/x.bin", false, {}},
      {"a/b/c/d/e/f/g/h/i/x.bin",
       true,
       {"a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/f", "a/b/c/d/e/f/g", "a/b/c/d/e/f/g/h",
        "a/b/c/d/e/f/g/h/i", "a/b/c/d/e/f/g/h/i/x.bin"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.rel);
    DirFixture fx;
    fx.tmp().MakeDir("a/b/c");
    fx.tmp().WriteFile("a/b/c/keep", "");
    fx.tmp().WriteFile("a/f", "file");
    EXPECT_EQ(static_cast<bool>(fx.Open(row.rel, 1)), row.opens);
    std::vector<std::string> expected = {"a", "a/b", "a/b/c", "a/b/c/keep", "a/f"};
    expected.insert(expected.end(), row.made.begin(), row.made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fx.tmp().Tree(), expected);
  }
}

// A leading '/' doubles the separator after the root; the file still lands
// in the root.
TEST(ParentCreation, ALeadingSlashStillOpensUnderTheRoot) {
  DirFixture fx;
  for (const char* rel : {"/café.bin", "/données/жук.bin"}) {
    zelfs::File file = fx.Open(rel, 1);
    ASSERT_TRUE(file) << rel;
    EXPECT_EQ(WriteText(file.get(), rel), static_cast<int32_t>(std::strlen(rel)));
    CloseNow(file);
    EXPECT_EQ(fx.tmp().ReadFile(rel + 1), rel);
  }
  EXPECT_EQ(fx.tmp().Tree(), (std::vector<std::string>{"café.bin", "données", "données/жук.bin"}));
}

// ---- Records outlive their handle --------------------------------------------

TEST(Records, AFileKeepsWorkingAfterItsHandleIsClosed) {
  TempDir tmp;
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::File file(zelfsCreateFileIndir(dir.get(), "données/café.bin", 4));
  ASSERT_TRUE(file);
  CloseNow(dir);

  EXPECT_EQ(WriteText(file.get(), "after close"), 11);
  EXPECT_EQ(zelfsSeek(file.get(), 6, 0), 0);
  EXPECT_EQ(ReadRest(file.get()), "close");
  EXPECT_EQ(zelfsTell(file.get()), 11);
  CloseNow(file);
  EXPECT_EQ(tmp.ReadFile("données/café.bin"), "after close");
}

// ---- Opening straight from a path --------------------------------------------

TEST(CreateFile, AnExistingSystemPathOpensTheFile) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("données/café.bin", kOriginal);
  for (const std::string& path :
       {tmp / "données/café.bin", Backslashed(tmp / "données/café.bin")}) {
    const zelfs::File file(zelfsCreateFile(path.c_str(), 0));
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(ReadRest(file.get()), kOriginal);
  }
  // An existing file in an update mode is written in place.
  zelfs::File file(zelfsCreateFile((tmp / "données/café.bin").c_str(), 3));
  ASSERT_TRUE(file);
  EXPECT_EQ(WriteText(file.get(), "AB"), 2);
  CloseNow(file);
  EXPECT_EQ(tmp.ReadFile("données/café.bin"), "AB23456789");
}

TEST(CreateFile, TheContainerFormCreatesInsideTheDirectory) {
  TempDir tmp;
  tmp.MakeDir("données");
  const struct {
    std::string path;
    std::string created;
  } cases[] = {
      {tmp / "données:logs/жук.txt", "données/logs/жук.txt"},
      {Backslashed(tmp / "données") + ":deep\\er\\café.txt", "données/deep/er/café.txt"},
      {tmp / "données:top.txt", "données/top.txt"},
  };
  for (const auto& c : cases) {
    zelfs::File file(zelfsCreateFile(c.path.c_str(), 1));
    ASSERT_TRUE(file) << c.path;
    EXPECT_EQ(WriteText(file.get(), c.created), static_cast<int32_t>(c.created.size()));
    CloseNow(file);
    EXPECT_EQ(tmp.ReadFile(c.created), c.created) << c.path;
  }
  // The container form reads an existing file too.
  const zelfs::File file(zelfsCreateFile((tmp / "données:logs/жук.txt").c_str(), 0));
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadRest(file.get()), "données/logs/жук.txt");
}

TEST(CreateFile, PathsThatDoNotNameAFileGiveNull) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("café.bin", kOriginal);
  const std::vector<std::string> before = tmp.Tree();
  const struct {
    std::string path;
    int32_t mode;
  } cases[] = {
      {tmp / "données/new.txt", 1},   // missing, and not a container form
      {tmp / "données/", 1},          // an existing directory: nothing inside it is named
      {tmp / "données", 1},           // split at its last '/': the directory itself
      {tmp / "données:", 1},          // the container form, naming nothing inside
      {tmp / "missing:new.txt", 1},   // the container does not exist
      {tmp / "café.bin:new.txt", 1},  // the container is a file
      {"no-separator-here", 1},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Opened(zelfsCreateFile(c.path.c_str(), c.mode))) << c.path << " mode " << c.mode;
  }
  EXPECT_EQ(tmp.Tree(), before);
  EXPECT_EQ(tmp.ReadFile("café.bin"), kOriginal);
}

}  // namespace
