// Directory handles through the exports: opening, the existence questions,
// and handles on one directory side by side. The store changes a handle
// refuses are refused_test.cpp's, null and empty arguments
// bad_input_test.cpp's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::CloseNow;
using zelfs_test::Opened;
using zelfs_test::TempDir;

/// A value no answer can take, to see whether an answer was written.
constexpr zelfsBool kUntouched = 0x5A;

TEST(OpenDir, OpensAnExistingDirectoryHoweverItIsWritten) {
  TempDir tmp;
  tmp.MakeDir("données/жук");
  const std::string dir = tmp / "données/жук";
  const std::string forms[] = {
      dir, dir + "/", dir + ":", Backslashed(dir), Backslashed(dir) + "\\", dir + "//",
  };
  for (const std::string& form : forms) {
    zelfs::Dir handle(zelfsOpenDir(form.c_str()));
    EXPECT_TRUE(handle) << form;
  }
}

TEST(OpenDir, RefusesWhatIsNotAnExistingDirectory) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("café.txt", "x");
  const std::string forms[] = {
      ":",
      tmp / "café.txt",
      tmp / "café.txt/",
      tmp / "missing",
      tmp / "missing/",
      tmp / "données::",  // one ':' is dropped, not two
  };
  for (const std::string& form : forms) {
    EXPECT_FALSE(Opened(zelfsOpenDir(form.c_str()))) << form;
  }
  EXPECT_EQ(tmp.Tree(), (std::vector<std::string>{"café.txt", "données"}));
}

TEST(ExistenceQuestions, AnswerForTheSystemPathAsGiven) {
  TempDir root;
  TempDir work;
  root.WriteFile("café.txt", "r");
  root.MakeDir("données");
  work.WriteFile("жук.txt", "w");
  work.MakeDir("cwd-dir");
  zelfs::Dir dir(zelfsOpenDir(root.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs_test::CurrentDirGuard cwd(work.path());

  const struct {
    std::string path;
    zelfsBool isFile;
    zelfsBool isDirectory;
  } cases[] = {
      {root / "café.txt", 1, 0},
      {Backslashed(root / "café.txt"), 1, 0},
      {root / "données", 0, 1},
      {root / "données/", 0, 1},
      {Backslashed(root / "données") + "\\", 0, 1},
      {root / "missing", 0, 0},
      {root / "café.txt/", 0, 0},
      {"café.txt", 0, 0},  // not joined to the handle's root...
      {"données", 0, 0},
      {"жук.txt", 1, 0},  // ...but taken from the current directory
      {"cwd-dir", 0, 1},
  };
  for (const auto& c : cases) {
    zelfsBool answer = kUntouched;
    EXPECT_EQ(zelfsIsFileExist(dir.get(), c.path.c_str(), &answer), 1) << c.path;
    EXPECT_EQ(answer, c.isFile) << c.path;
    answer = kUntouched;
    EXPECT_EQ(zelfsIsDirectoryExist(dir.get(), c.path.c_str(), &answer), 1) << c.path;
    EXPECT_EQ(answer, c.isDirectory) << c.path;
  }
}

// Closing a handle leaves the directory itself alone, and the same directory
// can be opened by several handles at once.
TEST(OpenDir, HandlesAreIndependent) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  zelfs::Dir first(zelfsOpenDir(tmp.path().c_str()));
  zelfs::Dir second(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
  CloseNow(first);
  zelfsBool answer = kUntouched;
  EXPECT_EQ(zelfsIsFileExist(second.get(), (tmp / "café.txt").c_str(), &answer), 1);
  EXPECT_EQ(answer, 1);
  CloseNow(second);
  EXPECT_EQ(tmp.Tree(), std::vector<std::string>{"café.txt"});
}

}  // namespace
