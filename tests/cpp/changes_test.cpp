// The C++ header's changes, facts and safe saves: each wrapper reaches its
// export, and a failure carries the export's code.
#include <gtest/gtest.h>

#include <string>

#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.hpp"

namespace {

using zelfs::Mode;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

// One directory handle goes through copy, rename, delete and a save in turn, so each step relies
// on the files the step before it left.
TEST(CppChanges, DirectoryChangesFactsAndASave) {
  TempDir tmp;
  tmp.WriteFile("a.txt", "alpha");
  tmp.MakeDir("empty");
  auto dir = zelfs::OpenDir(tmp.path(), ZELFS_ALLOW_CHANGES);
  ASSERT_TRUE(dir);
  EXPECT_TRUE(zelfs::Copy(*dir, "a.txt", "b.txt").ok());
  EXPECT_EQ(zelfs::Copy(*dir, "a.txt", "b.txt").error(), ZELFS_ERR_ALREADY_EXISTS);
  // The true lets the rename replace the existing a.txt. Since b.txt is a copy of it, the size
  // read below is still the 5 bytes of "alpha".
  EXPECT_TRUE(zelfs::Rename(*dir, "b.txt", "a.txt", true).ok());
  EXPECT_TRUE(zelfs::DeleteDirectory(*dir, "empty").ok());
  auto info = zelfs::GetInfo(*dir, "a.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5);
  EXPECT_EQ(zelfs::GetInfo(*dir, "missing").error(), ZELFS_ERR_NOT_FOUND);

  // From here until CommitSave, writes stay out of sight: a.txt still reads "alpha" after its new
  // contents are written and closed.
  ASSERT_TRUE(zelfs::BeginSave(*dir).ok());
  {
    auto file = dir->OpenFile("a.txt", Mode::kWrite);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Write("saved!"), 6);
    // Cutting the 6 bytes of "saved!" to 5 leaves "saved", the text expected after the commit.
    EXPECT_TRUE(zelfs::Resize(*file, 5).ok());
    auto facts = zelfs::GetInfo(*file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->size, 5);
    // The refused commit leaves the save pending: the second one, after Close, succeeds.
    EXPECT_EQ(zelfs::CommitSave(*dir).error(), ZELFS_ERR_INVALID_ARGUMENT);  // still open
    EXPECT_TRUE(file->Close().ok());
  }
  EXPECT_EQ(tmp.ReadFile("a.txt"), "alpha");
  EXPECT_TRUE(zelfs::CommitSave(*dir).ok());
  EXPECT_EQ(tmp.ReadFile("a.txt"), "saved");
  EXPECT_TRUE(zelfs::DeleteFile(*dir, "a.txt").ok());
  EXPECT_FALSE(tmp.Exists("a.txt"));

  // Opened without ZELFS_ALLOW_CHANGES: the refusal comes back even though "x" does not exist.
  auto plain = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(plain);
  EXPECT_EQ(zelfs::DeleteFile(*plain, "x").error(), ZELFS_ERR_NOT_SUPPORTED);
}

TEST(CppChanges, VirtualPaths) {
  TempDir tmp;
  tmp.WriteFile("a.txt", "alpha");
  const std::string name = UniqueName("cpp-changes");
  zelFSMountPathEx(name.c_str(), tmp.path().c_str(), ZELFS_ALLOW_CHANGES);
  EXPECT_TRUE(zelfs::RenamePath(name + "a.txt", name + "b.txt").ok());
  auto info = zelfs::GetInfo(name + "b.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ZELFS_TYPE_FILE);
  EXPECT_TRUE(zelfs::DeletePath(name + "b.txt").ok());
  EXPECT_EQ(zelfs::DeletePath(name + "b.txt").error(), ZELFS_ERR_NOT_FOUND);
  EXPECT_TRUE(zelfs::Unmount(name).ok());
}

}  // namespace
