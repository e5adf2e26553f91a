// Paths kept inside their root (ZELFS_CONFINE_TO_ROOT): every kind of call
// refuses a path that would name anything outside, with its own code and
// nothing made, changed or truncated on disk; paths that stay inside work
// as without the flag. Everything runs on both platforms; under Wine the
// links are made from the Linux side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/links.h"
#include "support/mounts.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::CloseNow;
using zelfs_test::Opened;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

// base/root is the confined root, with inside.txt and sub/a.txt; beside it,
// base/outside/secret.txt.
struct Confined {
  TempDir base;
  std::string root = base / "root";
  zelfs::Dir dir;
  std::string mount = UniqueName("enclos");

  explicit Confined(uint32_t flags = ZELFS_CONFINE_TO_ROOT) {
    base.MakeDir("root/sub");
    base.WriteFile("root/inside.txt", "dedans");
    base.WriteFile("root/sub/a.txt", "a");
    base.MakeDir("outside");
    base.WriteFile("outside/secret.txt", "secret");
    dir = zelfs::Dir(zelfsOpenDirEx(root.c_str(), flags));
    zelFSMountPathEx(mount.c_str(), root.c_str(), flags);
  }
  ~Confined() { zelFSUnmountPath(mount.c_str()); }
  // Every entry under base with its contents, to see that nothing changed.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const std::string& rel : base.Tree())
      entries[rel] = base.IsDir(rel) ? "/" : base.ReadFile(rel);
    return entries;
  }
};

// One kind of call on a path; true when it succeeded (what it made is
// released again).
struct Call {
  const char* name;
  std::function<bool(Confined&, const std::string&)> run;
};

// An open of the handle in one mode.
Call Open(const char* name, int32_t mode) {
  return {name, [mode](Confined& c, const std::string& rel) {
            return Opened(zelfsCreateFileIndir(c.dir.get(), rel.c_str(), mode));
          }};
}

// A stub in one mode.
Call Stub(const char* name, int32_t mode) {
  return {name, [mode](Confined& c, const std::string& rel) {
            return Opened(zelFSCreateStub((c.mount + rel).c_str(), mode));
          }};
}

const Call kCalls[] = {
    Open("open for reading", 0),
    Open("open for writing", 1),
    Open("open for appending", 2),
    Open("open for reading and writing, made anew", 4),
    Open("open for reading and appending", 5),
    {"list",
     [](Confined& c, const std::string& rel) {
       return Opened(zelfsCreateEnumIndir(c.dir.get(), rel.c_str()));
     }},
    {"is a file",
     [](Confined& c, const std::string& rel) {
       zelfsBool answer = 0;
       return zelfsIsFileExist(c.dir.get(), (c.root + "/" + rel).c_str(), &answer) != 0;
     }},
    {"is a directory",
     [](Confined& c, const std::string& rel) {
       zelfsBool answer = 0;
       return zelfsIsDirectoryExist(c.dir.get(), (c.root + "/" + rel).c_str(), &answer) != 0;
     }},
    Stub("stub for reading", 0),
    Stub("stub for writing", 1),
    Stub("stub for appending", 5),
    {"translate",
     [](Confined& c, const std::string& rel) {
       return zelFSZelToSyspath((c.mount + rel).c_str(), nullptr, 0) > 0;
     }},
    // Refused, the host's buffer is zero-filled as for every path that does
    // not translate; "succeeded" is any other outcome.
    {"translate into a buffer",
     [](Confined& c, const std::string& rel) {
       char buffer[64];
       std::memset(buffer, zelfs_test::kSentinel, sizeof buffer);
       const int32_t length =
           zelFSZelToSyspath((c.mount + rel).c_str(), buffer, static_cast<int32_t>(sizeof buffer));
       return length > 0 ||
              !std::all_of(buffer, buffer + sizeof buffer, [](char byte) { return byte == 0; });
     }},
};

// Every call refuses the path with the code, and the disk is as it was.
void ExpectRefused(Confined& c, const std::string& rel) {
  for (const Call& call : kCalls) {
    SCOPED_TRACE(std::string(call.name) + " " + rel);
    const auto before = c.Snapshot();
    EXPECT_FALSE(call.run(c, rel));
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_OUTSIDE_ROOT)
        << zelfsGetErrorText(zelfsGetLastError());
    EXPECT_EQ(c.Snapshot(), before);
  }
}

TEST(ConfinedToRoot, TextThatClimbsOutIsRefusedByEveryCall) {
  Confined c;
  ASSERT_TRUE(c.dir);
  for (const char* rel : {"..", "../", "./..", "../x.txt", "../outside/secret.txt",
                          "../outside/made/x.txt", "a/../../x.txt", "sub/../../outside/secret.txt",
                          "sub/./../.././outside/", "sub//..//..//x"}) {
    ExpectRefused(c, rel);
  }
}

TEST(ConfinedToRoot, TextThatStaysInsideWorks) {
  Confined c;
  ASSERT_TRUE(c.dir);
  zelfs::File file(zelfsCreateFileIndir(c.dir.get(), "sub/../inside.txt", 0));
  ASSERT_TRUE(file);
  char buffer[16];
  EXPECT_EQ(zelfsRead(file.get(), buffer, sizeof buffer), 6);
  CloseNow(file);
  file = zelfs::File(zelfsCreateFileIndir(c.dir.get(), "neu/b/../c.txt", 1));
  ASSERT_TRUE(file);
  CloseNow(file);
  EXPECT_TRUE(c.base.Exists("root/neu/c.txt"));
  for (const char* rel : {"", "sub/", "./sub/", "sub/../"}) {
    EXPECT_TRUE(Opened(zelfsCreateEnumIndir(c.dir.get(), rel))) << rel;
  }
  zelfsBool answer = 0;
  EXPECT_TRUE(zelfsIsFileExist(c.dir.get(), (c.root + "/sub/a.txt").c_str(), &answer));
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(zelfsIsDirectoryExist(c.dir.get(), c.root.c_str(), &answer));
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(Opened(zelFSCreateStub((c.mount + "sub/a.txt").c_str(), 0)));
  EXPECT_EQ(zelFSZelToSyspath((c.mount + "sub/../inside.txt").c_str(), nullptr, 0),
            static_cast<int32_t>(c.root.size() + std::string("/sub/../inside.txt").size()));
  // A system path that does not start with the root is outside it.
  EXPECT_FALSE(zelfsIsFileExist(c.dir.get(), (c.base / "outside/secret.txt").c_str(), &answer));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_OUTSIDE_ROOT);
}

// Without the flag the same texts reach outside, as they always did.
TEST(ConfinedToRoot, WithoutTheFlagNothingIsRefused) {
  Confined c(0);
  ASSERT_TRUE(c.dir);
  EXPECT_TRUE(Opened(zelfsCreateFileIndir(c.dir.get(), "../outside/secret.txt", 0)));
  EXPECT_GT(zelFSZelToSyspath((c.mount + "../x").c_str(), nullptr, 0), 0);
}

TEST(ConfinedToRoot, CombinesWithCaseInsensitiveMatching) {
  Confined c(ZELFS_CONFINE_TO_ROOT | ZELFS_MATCH_CASE_INSENSITIVE);
  ASSERT_TRUE(c.dir);
  EXPECT_TRUE(Opened(zelfsCreateFileIndir(c.dir.get(), "SUB/A.TXT", 0)));
  ExpectRefused(c, "../OUTSIDE/SECRET.TXT");
}

// Links inside the root: those that lead out are refused, on the way or at
// the end, one or a chain, to something or to nothing; those that stay
// inside work.
struct Linked : Confined {
  explicit Linked(uint32_t flags = ZELFS_CONFINE_TO_ROOT) : Confined(flags) {
    for (const auto& [target, name] : std::vector<std::pair<const char*, const char*>>{
             {"../outside/secret.txt", "to-file"},
             {"../outside", "to-dir"},
             {"to-file", "chain"},
             {"../outside/nothing-yet.txt", "dangling"},
             {"sub/a.txt", "in-file"},
             {"sub", "in-dir"}}) {
      made = made && zelfs_test::MakeLink(target, root + "/" + name);
      links.push_back(root + "/" + name);
    }
  }
  // The links go first: the temporary tree's removal would follow them.
  ~Linked() { zelfs_test::RemoveAsIs(links); }
  bool made = true;
  std::vector<std::string> links;
};

TEST(ConfinedToRoot, LinksThatLeadOutAreRefusedAndLinksInsideWork) {
  Linked c;
  ASSERT_TRUE(c.dir);
  ASSERT_TRUE(c.made) << "the links could not be made";
  for (const char* rel : {"to-file", "to-dir/secret.txt", "to-dir/new.txt", "to-dir/made/x.txt",
                          "to-dir/", "chain", "dangling", "dangling/x.txt", "in-dir/../to-file"}) {
    ExpectRefused(c, rel);
  }
  EXPECT_EQ(c.base.ReadFile("outside/secret.txt"), "secret");
  EXPECT_FALSE(c.base.Exists("outside/nothing-yet.txt"));
  EXPECT_FALSE(c.base.Exists("outside/new.txt"));
  EXPECT_FALSE(c.base.Exists("outside/made"));

  for (const char* rel : {"in-file", "in-dir/a.txt"}) {
    EXPECT_TRUE(Opened(zelfsCreateFileIndir(c.dir.get(), rel, 0))) << rel;
  }
  zelfs::Listing listing(zelfsCreateEnumIndir(c.dir.get(), "in-dir/"));
  EXPECT_TRUE(listing);
  EXPECT_TRUE(zelfsMoveNext(listing.get()));
}

// A listing says nothing about what lies outside: the links that lead out,
// to a file, a directory or nothing, are left out; those inside are listed.
TEST(ConfinedToRoot, AListingLeavesOutTheLinksThatLeadOut) {
  for (uint32_t flags :
       {ZELFS_CONFINE_TO_ROOT, ZELFS_CONFINE_TO_ROOT | ZELFS_MATCH_CASE_INSENSITIVE}) {
    Linked c(flags);
    ASSERT_TRUE(c.dir);
    ASSERT_TRUE(c.made) << "the links could not be made";
    for (const char* rel : {"", "in-dir/../"}) {
      zelfs::Listing listing(zelfsCreateEnumIndir(c.dir.get(), rel));
      ASSERT_TRUE(listing) << rel;
      std::vector<std::string> names;
      while (zelfsMoveNext(listing.get())) {
        char* name = nullptr;
        ASSERT_TRUE(zelfsGetFullName(listing.get(), &name));
        names.push_back(name);
        zelfsFreeString(name);
      }
      CloseNow(listing);
      const std::string at(rel);
      EXPECT_EQ(zelfs_test::Sorted(names),
                (std::vector<std::string>{at + "in-dir/", at + "in-file", at + "inside.txt",
                                          at + "sub/"}))
          << "flags " << flags;
    }
  }
}

// Below a file nothing can be made: the code is "not found", as unconfined.
TEST(ConfinedToRoot, AWritingOpenBelowAFileIsNotFound) {
  Confined c;
  ASSERT_TRUE(c.dir);
  for (int32_t mode : {1, 2, 4, 5}) {
    for (const char* rel : {"inside.txt/x", "inside.txt/deeper/x"}) {
      EXPECT_FALSE(Opened(zelfsCreateFileIndir(c.dir.get(), rel, mode))) << rel << " mode " << mode;
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND) << rel << " mode " << mode;
    }
  }
  EXPECT_EQ(c.base.ReadFile("root/inside.txt"), "dedans");
}

// The check is made on what the call reaches, not on what the handle saw
// when it was made: a directory swapped for a link afterwards is refused.
TEST(ConfinedToRoot, ALinkSwappedInAfterTheHandleWasMadeIsRefused) {
  Confined c;
  ASSERT_TRUE(c.dir);
  std::filesystem::rename(zelfs_test::FsPath(c.root + "/sub"),
                          zelfs_test::FsPath(c.base / "sub-moved"));
  ASSERT_TRUE(zelfs_test::MakeLink("../outside", c.root + "/sub"));
  ExpectRefused(c, "sub/secret.txt");
  ExpectRefused(c, "sub/made.txt");
  EXPECT_FALSE(c.base.Exists("outside/made.txt"));
  zelfs_test::RemoveAsIs({c.root + "/sub"});
}

}  // namespace
