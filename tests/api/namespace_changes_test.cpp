// The namespace's changes: zelFSDeletePath and zelFSRenamePath through
// mounts made with ZELFS_ALLOW_CHANGES, within one mount and across two;
// mounts without the flag refuse them and change nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::TempDir;
using zelfs_test::UniqueName;

// base/one/ and base/two/ mounted with the flag, base/fixed/ without it,
// base/one/ again confined.
struct Mounts {
  TempDir base;
  std::string one = UniqueName("un"), two = UniqueName("deux"), fixed = UniqueName("figé"),
              confined = UniqueName("clos");
  Mounts() {
    base.MakeDir("one/empty");
    base.MakeDir("one/full");
    base.MakeDir("two");
    base.MakeDir("fixed");
    base.WriteFile("one/a.txt", "alpha");
    base.WriteFile("one/b.txt", "beta");
    base.WriteFile("one/full/x.txt", "x");
    base.WriteFile("fixed/f.txt", "fixed");
    base.WriteFile("secret.txt", "secret");
    zelFSMountPathEx(one.c_str(), (base / "one").c_str(), ZELFS_ALLOW_CHANGES);
    zelFSMountPathEx(two.c_str(), (base / "two").c_str(), ZELFS_ALLOW_CHANGES);
    zelFSMountPath(fixed.c_str(), (base / "fixed").c_str());
    zelFSMountPathEx(confined.c_str(), (base / "one").c_str(),
                     ZELFS_ALLOW_CHANGES | ZELFS_CONFINE_TO_ROOT);
  }
  ~Mounts() {
    for (const std::string* name : {&one, &two, &fixed, &confined}) zelFSUnmountPath(name->c_str());
  }
};

void ExpectFailure(zelfsBool result, int32_t code, const std::string& what) {
  EXPECT_EQ(result, 0) << what;
  EXPECT_EQ(zelfsGetLastError(), code) << what;
}

TEST(NamespaceChanges, DeletePathRemovesFilesAndEmptyDirectories) {
  Mounts m;
  EXPECT_TRUE(zelFSDeletePath((m.one + "a.txt").c_str()));
  zelfsOpenDir(nullptr);  // a code the success must leave as it is
  EXPECT_TRUE(zelFSDeletePath((m.one + "empty").c_str()));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  ExpectFailure(zelFSDeletePath((m.one + "full").c_str()), ZELFS_ERR_NOT_EMPTY, "full");
  ExpectFailure(zelFSDeletePath((m.one + "missing").c_str()), ZELFS_ERR_NOT_FOUND, "missing");
  ExpectFailure(zelFSDeletePath((m.fixed + "f.txt").c_str()), ZELFS_ERR_NOT_SUPPORTED, "no flag");
  ExpectFailure(zelFSDeletePath((m.confined + "../secret.txt").c_str()), ZELFS_ERR_OUTSIDE_ROOT,
                "confined");
  ExpectFailure(zelFSDeletePath("jamais-monté:a.txt"), ZELFS_ERR_NOT_MOUNTED, "not mounted");
  ExpectFailure(zelFSDeletePath(nullptr), ZELFS_ERR_INVALID_ARGUMENT, "null");
  EXPECT_FALSE(m.base.Exists("one/a.txt"));
  EXPECT_FALSE(m.base.Exists("one/empty"));
  EXPECT_EQ(m.base.ReadFile("one/full/x.txt"), "x");
  EXPECT_EQ(m.base.ReadFile("fixed/f.txt"), "fixed");
  EXPECT_EQ(m.base.ReadFile("secret.txt"), "secret");
}

TEST(NamespaceChanges, RenamePathWithinAndAcrossMounts) {
  Mounts m;
  ExpectFailure(zelFSRenamePath((m.one + "a.txt").c_str(), (m.one + "b.txt").c_str(), 0),
                ZELFS_ERR_ALREADY_EXISTS, "existing target");
  EXPECT_TRUE(zelFSRenamePath((m.one + "a.txt").c_str(), (m.one + "b.txt").c_str(),
                              ZELFS_REPLACE_EXISTING));
  EXPECT_EQ(m.base.ReadFile("one/b.txt"), "alpha");
  // Two mounts on one file system: the system renames between them.
  EXPECT_TRUE(zelFSRenamePath((m.one + "b.txt").c_str(), (m.two + "b.txt").c_str(), 0));
  EXPECT_EQ(m.base.ReadFile("two/b.txt"), "alpha");
  EXPECT_FALSE(m.base.Exists("one/b.txt"));
  ExpectFailure(zelFSRenamePath((m.two + "b.txt").c_str(), (m.fixed + "b.txt").c_str(), 0),
                ZELFS_ERR_NOT_SUPPORTED, "into a mount without the flag");
  ExpectFailure(zelFSRenamePath((m.fixed + "f.txt").c_str(), (m.two + "f.txt").c_str(), 0),
                ZELFS_ERR_NOT_SUPPORTED, "out of a mount without the flag");
  ExpectFailure(zelFSRenamePath((m.two + "b.txt").c_str(), (m.confined + "../b.txt").c_str(), 0),
                ZELFS_ERR_OUTSIDE_ROOT, "out of a confined mount");
  ExpectFailure(zelFSRenamePath((m.two + "b.txt").c_str(), (m.one + "c.txt").c_str(), 4),
                ZELFS_ERR_INVALID_ARGUMENT, "unknown flag");
  ExpectFailure(zelFSRenamePath((m.two + "b.txt").c_str(), "jamais-monté:b.txt", 0),
                ZELFS_ERR_NOT_MOUNTED, "not mounted");
  ExpectFailure(zelFSRenamePath(nullptr, (m.one + "c.txt").c_str(), 0), ZELFS_ERR_INVALID_ARGUMENT,
                "null");
  EXPECT_EQ(m.base.ReadFile("two/b.txt"), "alpha");
  EXPECT_EQ(m.base.ReadFile("fixed/f.txt"), "fixed");
  EXPECT_FALSE(m.base.Exists("b.txt"));
}

// Across two mounts each end is checked by its own back-end, and a failed
// check moves nothing.
TEST(NamespaceChanges, RenamePathAcrossMountsChecksBothEnds) {
  Mounts m;
  m.base.WriteFile("two/t.txt", "tau");
  m.base.MakeDir("two/dir");
  const auto one = [&m](const char* rel) { return m.one + rel; };
  const auto two = [&m](const char* rel) { return m.two + rel; };
  const struct {
    std::string source, target;
    int32_t flags;
    int32_t code;
    const char* what;
  } cases[] = {
      {one("a.txt"), two("dir"), ZELFS_REPLACE_EXISTING, ZELFS_ERR_IS_A_DIRECTORY,
       "a directory is never replaced"},
      {one("full"), two("t.txt"), ZELFS_REPLACE_EXISTING, ZELFS_ERR_ALREADY_EXISTS,
       "a directory never replaces"},
      {one("a.txt"), two("t.txt"), 0, ZELFS_ERR_ALREADY_EXISTS, "a target there, not replaced"},
      {one("a.txt/"), two("n.txt"), 0, ZELFS_ERR_NOT_FOUND, "a source file written as a directory"},
      {one("a.txt"), two("t.txt/"), ZELFS_REPLACE_EXISTING, ZELFS_ERR_NOT_FOUND,
       "a target file written as a directory"},
      {one("a.txt/"), m.confined + "../b.txt", 0, ZELFS_ERR_OUTSIDE_ROOT,
       "the target's text climbs out first"},
      {m.confined + "../secret.txt", two("s.txt"), 0, ZELFS_ERR_OUTSIDE_ROOT,
       "a source out of a confined mount"},
      {one("missing.txt"), two("n.txt"), 0, ZELFS_ERR_NOT_FOUND, "no source"},
  };
  for (const auto& c : cases) {
    ExpectFailure(zelFSRenamePath(c.source.c_str(), c.target.c_str(), c.flags), c.code, c.what);
  }
  const std::map<std::string, std::string> untouched = {
      {"fixed", "/"},         {"fixed/f.txt", "fixed"}, {"one", "/"},
      {"one/a.txt", "alpha"}, {"one/b.txt", "beta"},    {"one/empty", "/"},
      {"one/full", "/"},      {"one/full/x.txt", "x"},  {"secret.txt", "secret"},
      {"two", "/"},           {"two/dir", "/"},         {"two/t.txt", "tau"},
  };
  EXPECT_EQ(m.base.Contents(), untouched);

  EXPECT_TRUE(zelFSRenamePath(two("t.txt").c_str(), one("a.txt").c_str(), ZELFS_REPLACE_EXISTING));
  EXPECT_EQ(m.base.ReadFile("one/a.txt"), "tau");
  EXPECT_FALSE(m.base.Exists("two/t.txt"));
}

}  // namespace
