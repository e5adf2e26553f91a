// The directory back-end behind the exports: how OpenDirFileSystem reads its
// path into a root, the existence questions, and the common open entries.
// (The operations it refuses are checked through the exports, in
// tests/api/refused_test.cpp.)
#include "backend/dir_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "path/path.h"
#include "support/test_support.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::TempDir;

/// The root of a back-end as UTF-8, or "<null>" when none was made.
std::string RootOf(const char* path) {
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(path);
  if (!fs) return "<null>";
  return fs->root();
}

TEST(OpenDirFileSystem, RootIsTheNormalisedDirectoryEndingInOneSlash) {
  TempDir tmp;
  tmp.MakeDir("données");
  const std::string dir = tmp / "données";
  const struct {
    std::string path;
    std::string root;
  } cases[] = {
      {dir, dir + "/"},
      {dir + "/", dir + "/"},         // no doubled '/'
      {dir + ":", dir + "/"},         // one trailing ':' is dropped
      {Backslashed(dir), dir + "/"},  // backslashes read as '/'
      {Backslashed(dir) + "\\", dir + "/"},
      {Backslashed(dir) + ":", dir + "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RootOf(c.path.c_str()), c.root) << c.path;
  }
}

TEST(OpenDirFileSystem, RefusesWhatIsNotAnExistingDirectory) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("café.txt", "x");
  const std::string cases[] = {
      "",
      ":",
      tmp / "café.txt",
      tmp / "café.txt:",
      tmp / "café.txt/",
      tmp / "missing",
      tmp / "missing:",
  };
  for (const std::string& path : cases) {
    EXPECT_EQ(RootOf(path.c_str()), "<null>") << path;
  }
  EXPECT_EQ(zelfs::OpenDirFileSystem(nullptr), nullptr);
}

TEST(OpenDirFileSystem, DropsOnlyOneTrailingColon) {
  TempDir tmp;
  tmp.MakeDir("données");
  EXPECT_EQ(RootOf((tmp / "données:").c_str()), tmp / "données/");
  EXPECT_EQ(RootOf((tmp / "données::").c_str()), "<null>");  // asks for "données:"
#ifndef _WIN32
  // Where a name may hold ':' (not on Windows), the second ':' of "x::" is
  // part of the directory's name.
  tmp.MakeDir("données:");
  EXPECT_EQ(RootOf((tmp / "données::").c_str()), tmp / "données:/");
#endif
}

TEST(DirFileSystem, ExistenceQuestionsTakeThePathAsASystemPath) {
  TempDir rootDir;
  TempDir workDir;
  rootDir.WriteFile("only-in-root.txt", "r");
  rootDir.MakeDir("rootsub");
  workDir.WriteFile("only-in-cwd.txt", "w");
  workDir.MakeDir("cwdsub");
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(rootDir.path().c_str());
  ASSERT_NE(fs, nullptr);
  zelfs_test::CurrentDirGuard cwd(workDir.path());

  const struct {
    std::string path;
    bool isFile;
    bool isDirectory;
  } cases[] = {
      {"only-in-root.txt", false, false},  // not joined to the root
      {"rootsub", false, false},
      {"only-in-cwd.txt", true, false},  // relative to the current directory
      {"cwdsub", false, true},
      {"cwdsub/", false, true},
      {rootDir / "only-in-root.txt", true, false},
      {rootDir / "rootsub/", false, true},
      {rootDir / "missing", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    bool answer = !c.isFile;
    EXPECT_TRUE(fs->IsFileExist(c.path, &answer)) << c.path;
    EXPECT_EQ(answer, c.isFile) << c.path;
    answer = !c.isDirectory;
    EXPECT_TRUE(fs->IsDirectoryExist(c.path, &answer)) << c.path;
    EXPECT_EQ(answer, c.isDirectory) << c.path;
  }
}

TEST(OpenBackEnd, NullAndEmptyArguments) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(tmp.path().c_str());
  ASSERT_NE(fs, nullptr);

  EXPECT_EQ(zelfs::OpenBackEndFile(nullptr, "café.txt", 0), nullptr);
  EXPECT_EQ(zelfs::OpenBackEndFile(fs.get(), nullptr, 0), nullptr);
  EXPECT_EQ(zelfs::OpenBackEndFile(fs.get(), "", 1), nullptr);  // not the root as a file
  EXPECT_NE(zelfs::OpenBackEndFile(fs.get(), "café.txt", 0), nullptr);

  EXPECT_EQ(zelfs::OpenBackEndEnum(nullptr, ""), nullptr);
  EXPECT_EQ(zelfs::OpenBackEndEnum(fs.get(), nullptr), nullptr);
  std::unique_ptr<zelfs::FileEnum> root = zelfs::OpenBackEndEnum(fs.get(), "");
  ASSERT_NE(root, nullptr);  // the empty path is the root
  ASSERT_TRUE(root->MoveNext());
  char* name = nullptr;
  ASSERT_TRUE(root->GetName(&name));
  EXPECT_STREQ(name, "café.txt");
  delete[] name;
  EXPECT_FALSE(root->MoveNext());
  EXPECT_EQ(tmp.Tree(), std::vector<std::string>{"café.txt"});
}

TEST(OpenBackEnd, NormalisesThePathBeforeJoiningIt) {
  TempDir tmp;
  tmp.MakeDir("données/жук");
  tmp.WriteFile("données/жук/café.txt", "inside");
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(tmp.path().c_str());
  ASSERT_NE(fs, nullptr);

  std::unique_ptr<zelfs::FileStream> file =
      zelfs::OpenBackEndFile(fs.get(), "données\\жук\\café.txt", 0);
  ASSERT_NE(file, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "inside");

  std::unique_ptr<zelfs::FileEnum> listing = zelfs::OpenBackEndEnum(fs.get(), "données\\жук\\");
  ASSERT_NE(listing, nullptr);
  ASSERT_TRUE(listing->MoveNext());
  char* fullName = nullptr;
  ASSERT_TRUE(listing->GetFullName(&fullName));
  EXPECT_STREQ(fullName, "données/жук/café.txt");
  delete[] fullName;
}

}  // namespace
