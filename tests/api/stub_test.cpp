// Stream stubs through the exports: opening files by virtual path (with
// "app:" as the default name), driving them only through the record's
// functions, and their life apart from the mount they came from. What each
// open mode does through a stub, switching direction, and what the stub's
// tell, seek and eof give, are checked for every kind of stream in
// streams_test.cpp.
//
// The mount table is shared by every test in this program: each test mounts
// its own names and unmounts them when it ends. Tests that need the name
// "app:" first check that it is free.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/mounts.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::CloseNow;
using zelfs_test::Mounted;
using zelfs_test::ReadRest;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;
using zelfs_test::WriteText;

bool AppIsFree() { return zelFSZelToSyspath("app:", nullptr, 0) == 0; }

zelfs::Stub Open(const std::string& path, int32_t mode) {
  return zelfs::Stub(zelFSCreateStub(path.c_str(), mode));
}

TEST(CreateStub, OpensByTheDefaultNameAndByAnExplicitOne) {
  ASSERT_TRUE(AppIsFree()) << "another test left \"app:\" mounted";
  TempDir appRoot;
  TempDir otherRoot;
  const std::string png("PNG\0\x01\xFF", 6);  // bytes, not text
  appRoot.MakeDir("textures");
  appRoot.WriteFile("textures/a.png", png);
  appRoot.MakeDir("données");
  appRoot.WriteFile("données/жук.bin", "жук");
  otherRoot.MakeDir("textures");
  otherRoot.WriteFile("textures/a.png", "other");
  Mounted app("app:", appRoot.path());
  Mounted other(UniqueName("café"), otherRoot.path());

  const struct {
    std::string path;
    std::string contents;
  } cases[] = {
      {"textures/a.png", png},
      {"app:textures/a.png", png},
      {"textures\\a.png", png},
      {"app:textures\\a.png", png},
      {"données/жук.bin", "жук"},
      {"app:données/жук.bin", "жук"},
      {other + "textures/a.png", "other"},
      {Backslashed(other + "textures/a.png"), "other"},
  };
  for (const auto& c : cases) {
    zelfs::Stub stub = Open(c.path, 0);
    ASSERT_TRUE(stub) << c.path;
    EXPECT_EQ(ReadRest(stub.get()), c.contents) << c.path;
  }
}

TEST(CreateStub, GivesNullForWhatDoesNotOpen) {
  ASSERT_TRUE(AppIsFree()) << "another test left \"app:\" mounted";
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  tmp.MakeDir("données");
#if !defined(_WIN32)
  // Windows allows no ':' in a name; elsewhere the file is there, and still
  // not reached, since the path's ':' is read as the end of a mount name.
  tmp.MakeDir("dir");
  tmp.WriteFile("dir/a:b.txt", "x");
#endif
  const std::vector<std::string> before = tmp.Tree();
  Mounted app("app:", tmp.path());
  const std::string unknown = UniqueName("data");

  const struct {
    std::string path;
    int32_t mode;
  } cases[] = {
      {"app:", 0},  // names no file
      {"app:", 1},
      {unknown + "x.bin", 0},  // no such mount
      {unknown + "x.bin", 1},
      {"App:café.txt", 0},
      {"dir/a:b.txt", 0},  // no default name: "dir/a:" is looked up
      {"dir/a:b.txt", 1},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Open(c.path, c.mode)) << c.path << " mode " << c.mode;
  }
  EXPECT_EQ(tmp.Tree(), before);
}

TEST(CreateStub, AColonAfterASlashEndsAMountName) {
  TempDir tmp;
  tmp.WriteFile("b.txt", "inside");
  // A name may hold '/': "dir/a:b.txt" then opens b.txt in that mount.
  std::string name = UniqueName("dir");
  name.back() = '/';
  name += "a:";  // dir-N/a:
  Mounted mount(name, tmp.path());
  zelfs::Stub stub = Open(name + "b.txt", 0);
  ASSERT_TRUE(stub);
  EXPECT_EQ(ReadRest(stub.get()), "inside");
}

TEST(CreateStub, WritingModesCreateParentsUnderTheMountRoot) {
  ASSERT_TRUE(AppIsFree()) << "another test left \"app:\" mounted";
  TempDir tmp;
  {
    Mounted app("app:", tmp.path());
    zelfs::Stub stub = Open("app:logs/out.txt", 1);
    ASSERT_TRUE(stub);
    EXPECT_EQ(WriteText(stub.get(), "hello"), 5);
    EXPECT_EQ(stub.get()->tell(stub.get()->stream), 5);
  }
  EXPECT_EQ(tmp.Tree(), (std::vector<std::string>{"logs", "logs/out.txt"}));
  EXPECT_EQ(tmp.ReadFile("logs/out.txt"), "hello");
}

TEST(CreateStub, AStubOutlivesItsMount) {
  TempDir first;
  TempDir second;
  first.WriteFile("lire.txt", "before");
  const std::string name = UniqueName("données");
  zelfs::Stub writer;
  zelfs::Stub reader;
  {
    Mounted mount(name, first.path());
    writer = Open(name + "жук.txt", 4);
    reader = Open(name + "lire.txt", 0);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(reader);
  }
  // Unmounted: the name resolves no more and opens nothing...
  EXPECT_EQ(zelFSZelToSyspath((name + "жук.txt").c_str(), nullptr, 0), 0);
  EXPECT_FALSE(Open(name + "жук.txt", 4));
  // ...and mounting it elsewhere does not move the open stubs.
  Mounted again(name, second.path());

  EXPECT_EQ(WriteText(writer.get(), "after"), 5);
  EXPECT_EQ(writer.get()->seek(writer.get()->stream, 0, 0), 0);
  EXPECT_EQ(ReadRest(writer.get()), "after");
  EXPECT_EQ(ReadRest(reader.get()), "before");
  CloseNow(writer);
  CloseNow(reader);
  EXPECT_EQ(first.ReadFile("жук.txt"), "after");
  EXPECT_EQ(second.Tree(), std::vector<std::string>{});
}

}  // namespace
