// Listings through the exports: names, full names and directory flags, the
// root, the relative path without its trailing '/', non-ASCII names, the
// finished state and Reset, the forms zelfsCreateEnum takes, and records
// outliving their handle. Entries come in the platform's order (hash order
// on Linux, case-insensitive order on Windows), so every walk is sorted
// before it is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/links.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::CloseNow;
using zelfs_test::Opened;
using zelfs_test::TempDir;

struct Entry {
  std::string name;
  std::string fullName;
  bool isDirectory;
  bool operator==(const Entry& other) const {
    return std::tie(name, fullName, isDirectory) ==
           std::tie(other.name, other.fullName, other.isDirectory);
  }
  bool operator<(const Entry& other) const {
    return std::tie(name, fullName, isDirectory) <
           std::tie(other.name, other.fullName, other.isDirectory);
  }
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << "{" << entry.name << ", " << entry.fullName << ", "
             << (entry.isDirectory ? "dir" : "file") << "}";
}

std::string TakeString(char* text) {
  std::string copy = text;
  zelfsFreeString(text);
  return copy;
}

/// Every entry from the current state to the end, sorted.
std::vector<Entry> Walk(OpenRecord* listing) {
  std::vector<Entry> entries;
  while (zelfsMoveNext(listing)) {
    char* name = nullptr;
    char* fullName = nullptr;
    if (!zelfsGetName(listing, &name) || !zelfsGetFullName(listing, &fullName)) {
      ADD_FAILURE() << "an entry is current but has no name";
      zelfsFreeString(name);
      break;
    }
    entries.push_back({TakeString(name), TakeString(fullName), zelfsIsDirectory(listing) == 1});
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<Entry> Sorted(std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

/// A directory tree with a handle on its top.
class Tree {
 public:
  Tree() {
    tmp_.MakeDir("sub/d");
    tmp_.MakeDir("sub/жук");
    tmp_.MakeDir("vide");
    tmp_.WriteFile("sub/a.txt", "a");
    tmp_.WriteFile("sub/café.txt", "café");
    tmp_.WriteFile("sub/README", "no dot");
    tmp_.WriteFile("sub/archive.tar.gz", "dots");
    tmp_.WriteFile("sub/.hidden", "dot first");
    tmp_.WriteFile("sub/d/deeper.bin", "deeper");
    tmp_.WriteFile("sub/жук/données.bin", "données");
    tmp_.WriteFile("top.txt", "top");
    dir_ = zelfs::Dir(zelfsOpenDir(tmp_.path().c_str()));
  }

  const TempDir& tmp() const { return tmp_; }
  DirHandle* dir() const { return dir_.get(); }

 private:
  TempDir tmp_;
  zelfs::Dir dir_;
};

const std::vector<Entry> kSubEntries = Sorted({
    {".hidden", "sub/.hidden", false},
    {"README", "sub/README", false},
    {"archive.tar.gz", "sub/archive.tar.gz", false},
    {"a.txt", "sub/a.txt", false},
    {"café.txt", "sub/café.txt", false},
    {"d", "sub/d/", true},
    {"жук", "sub/жук/", true},
});

TEST(Listing, ASubdirectoryGivesNamesFullNamesAndFlags) {
  Tree tree;
  for (const char* rel : {"sub/", "sub\\"}) {
    zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), rel));
    ASSERT_TRUE(listing) << rel;
    EXPECT_EQ(Walk(listing.get()), kSubEntries) << rel;
  }
}

TEST(Listing, TheRootGivesBareFullNames) {
  Tree tree;
  zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), ""));
  ASSERT_TRUE(listing);
  EXPECT_EQ(Walk(listing.get()), Sorted({
                                     {"sub", "sub/", true},
                                     {"top.txt", "top.txt", false},
                                     {"vide", "vide/", true},
                                 }));
}

TEST(Listing, AnEmptyDirectoryHasNoEntry) {
  Tree tree;
  zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), "vide/"));
  ASSERT_TRUE(listing);
  char sentinel = 0;
  char* name = &sentinel;
  // Before the first step, and after it has found nothing, nothing is current.
  EXPECT_EQ(zelfsGetName(listing.get(), &name), 0);
  EXPECT_EQ(zelfsMoveNext(listing.get()), 0);
  EXPECT_EQ(zelfsGetName(listing.get(), &name), 0);
  EXPECT_EQ(zelfsGetFullName(listing.get(), &name), 0);
  EXPECT_EQ(zelfsIsDirectory(listing.get()), 0);
  EXPECT_EQ(name, &sentinel);
  EXPECT_EQ(zelfsMoveNext(listing.get()), 0);
}

// Full names of directories end in '/', so they can be listed in turn, and
// full names of files open the file: a whole tree can be walked from them.
TEST(Listing, FullNamesOpenTheNextLevel) {
  Tree tree;
  std::vector<std::string> files;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string rel = pending.back();
    pending.pop_back();
    zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), rel.c_str()));
    ASSERT_TRUE(listing) << rel;
    for (const Entry& entry : Walk(listing.get())) {
      if (entry.isDirectory) {
        pending.push_back(entry.fullName);
        continue;
      }
      zelfs::File file(zelfsCreateFileIndir(tree.dir(), entry.fullName.c_str(), 0));
      ASSERT_TRUE(file) << entry.fullName;
      char buffer[64];
      int32_t got = zelfsRead(file.get(), buffer, sizeof buffer);
      CloseNow(file);
      files.push_back(entry.fullName + "=" + std::string(buffer, got > 0 ? got : 0));
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, zelfs_test::Sorted({
                       "sub/.hidden=dot first",
                       "sub/README=no dot",
                       "sub/archive.tar.gz=dots",
                       "sub/a.txt=a",
                       "sub/café.txt=café",
                       "sub/d/deeper.bin=deeper",
                       "sub/жук/données.bin=données",
                       "top.txt=top",
                   }));
}

// Names outside ASCII, in the root, in the listed directory's own path and
// in its entries, come back as the UTF-8 they were created with.
TEST(Listing, NonAsciiNamesComeBackWhole) {
  TempDir tmp;
  const std::vector<std::string> names = {
      "café.txt", "données", "жук.txt", "łódź", "emoji😀.txt", "日本語.md", "Ärger",
  };
  tmp.MakeDir("racine-жук/répertoire ü");  // the handle's root is not ASCII either
  for (const std::string& name : names) tmp.WriteFile("racine-жук/répertoire ü/" + name, name);
  zelfs::Dir dir(zelfsOpenDir((tmp / "racine-жук").c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), "répertoire ü/"));
  ASSERT_TRUE(listing);
  std::vector<Entry> expected;
  for (const std::string& name : names) expected.push_back({name, "répertoire ü/" + name, false});
  EXPECT_EQ(Walk(listing.get()), Sorted(expected));
}

// A name is handed back whole however long it is in UTF-8. NTFS allows 255
// UTF-16 units in a name, so 200 Cyrillic letters make 400 bytes of UTF-8,
// past the 260 of a narrow find record. A Linux file system (also the one
// under Wine) allows 255 bytes; the test takes the longest name the file
// system in use accepts.
TEST(Listing, LongNamesAreNotCut) {
  TempDir tmp;
  tmp.MakeDir("long");
  std::string longest;
  for (int letters : {200, 127}) {
    std::string name;
    for (int i = 0; i < letters; ++i) name += "ж";
    if (letters == 127) name += "x";  // 255 bytes
    tmp.WriteFile("long/" + name, "long");
    if (tmp.Exists("long/" + name)) {
      longest = name;
      break;
    }
  }
  ASSERT_FALSE(longest.empty()) << "the file system takes no name of 255 bytes";
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), "long/"));
  ASSERT_TRUE(listing);
  EXPECT_EQ(Walk(listing.get()), (std::vector<Entry>{{longest, "long/" + longest, false}}));
}

// Without its trailing '/', a relative path still names a directory, but the
// listing runs "sub" and "*.*" together: it reports the parent's entries
// whose names begin with "sub", and full names are "sub" and the name run
// together. (Windows matches names case-insensitively, as its file system
// does.)
TEST(Listing, ARelativePathWithoutItsSlashListsThePrefixInTheParent) {
  TempDir tmp;
  tmp.MakeDir("sub");
  tmp.WriteFile("sub/inner.txt", "not listed");
  tmp.WriteFile("sub.txt", "");
  tmp.WriteFile("subway.txt", "");
  tmp.WriteFile("SUBURB.TXT", "");
  tmp.WriteFile("other.txt", "");
  tmp.WriteFile("xsub.txt", "");
  tmp.WriteFile("subtle", "");  // no dot: ".*" matches an empty end
  tmp.WriteFile("sub.tar.gz", "");
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), "sub"));
  ASSERT_TRUE(listing);
  std::vector<Entry> expected = {
      {"sub", "subsub/", true},
      {"sub.txt", "subsub.txt", false},
      {"subway.txt", "subsubway.txt", false},
      {"subtle", "subsubtle", false},
      {"sub.tar.gz", "subsub.tar.gz", false},
  };
#ifdef _WIN32
  expected.push_back({"SUBURB.TXT", "subSUBURB.TXT", false});
#endif
  EXPECT_EQ(Walk(listing.get()), Sorted(expected));
}

// Once a walk has run out it stays finished, even when the directory gains
// an entry, until Reset starts it again.
TEST(Listing, FinishedStaysFinishedUntilReset) {
  Tree tree;
  zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), "sub/"));
  ASSERT_TRUE(listing);
  EXPECT_EQ(Walk(listing.get()), kSubEntries);
  tree.tmp().WriteFile("sub/new.txt", "late");
  char sentinel = 0;
  char* name = &sentinel;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(zelfsMoveNext(listing.get()), 0);
    EXPECT_EQ(zelfsGetName(listing.get(), &name), 0);
    EXPECT_EQ(zelfsGetFullName(listing.get(), &name), 0);
    EXPECT_EQ(zelfsIsDirectory(listing.get()), 0);
  }
  EXPECT_EQ(name, &sentinel);

  zelfsReset(listing.get());
  std::vector<Entry> expected = kSubEntries;
  expected.push_back({"new.txt", "sub/new.txt", false});
  EXPECT_EQ(Walk(listing.get()), Sorted(expected));
}

TEST(Listing, ResetStartsAgainFromAnyState) {
  Tree tree;
  zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), "sub/"));
  ASSERT_TRUE(listing);
  zelfsReset(listing.get());  // fresh
  zelfsReset(listing.get());
  EXPECT_EQ(Walk(listing.get()), kSubEntries);

  // Part way through: the current entry goes, and the walk starts again.
  ASSERT_EQ(zelfsMoveNext(listing.get()), 0);
  zelfsReset(listing.get());
  ASSERT_EQ(zelfsMoveNext(listing.get()), 1);
  ASSERT_EQ(zelfsMoveNext(listing.get()), 1);
  zelfsReset(listing.get());
  char sentinel = 0;
  char* name = &sentinel;
  EXPECT_EQ(zelfsGetName(listing.get(), &name), 0);
  EXPECT_EQ(zelfsIsDirectory(listing.get()), 0);
  EXPECT_EQ(name, &sentinel);
  EXPECT_EQ(Walk(listing.get()), kSubEntries);
}

// A directory removed between creating the listing and its first step makes
// that step answer false.
TEST(Listing, ADirectoryThatIsGoneListsNothing) {
  Tree tree;
  tree.tmp().MakeDir("gone");
  zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), "gone/"));
  ASSERT_TRUE(listing);
  std::filesystem::remove(zelfs_test::FsPath(tree.tmp() / "gone"));
  ASSERT_FALSE(tree.tmp().Exists("gone"));
  EXPECT_EQ(zelfsMoveNext(listing.get()), 0);
  EXPECT_EQ(zelfsMoveNext(listing.get()), 0);
}

// A name handed back to the library must name the entry it came from. Names
// that cannot (on Linux: bytes that are not UTF-8, which the library would
// read as U+FFFD, and a backslash, which it reads as '/'; on Windows: a lone
// surrogate, which has no UTF-8 form) are left out of listings, so a host
// never opens, or truncates, another file by them.
TEST(Listing, NamesThatWouldNameAnotherEntryAreLeftOut) {
  TempDir tmp;
  tmp.WriteFile("bon.txt", "ok");
  std::vector<std::filesystem::path> odd;
#ifdef _WIN32
  odd.push_back(tmp.path() + std::string("/"));
  odd.back() += std::wstring(L"seul\xD800.txt");
#else
  odd.push_back(tmp.path() + std::string("/caf\xE9.txt"));
  odd.push_back(tmp.path() + std::string("/a\\b.txt"));
#endif
  std::size_t made = 0;
  for (const auto& path : odd) {
    std::ofstream out(path);
    made += out.good() ? 1 : 0;
  }
  if (made == 0) GTEST_SKIP() << "this file system takes none of the odd names";
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), ""));
  ASSERT_TRUE(listing);
  EXPECT_EQ(Walk(listing.get()), (std::vector<Entry>{{"bon.txt", "bon.txt", false}}));
}

// Windows drops trailing dots and spaces from a path, so a directory named
// "apache." (made by another system) is reached as "apache": its name would
// list and open the wrong directory, and is left out there. Linux keeps
// the name as it is, and lists both.
TEST(Listing, NamesWindowsWouldRewriteAreLeftOutThere) {
  TempDir tmp;
  tmp.MakeDir("apache");
  tmp.WriteFile("apache/a.txt", "a");
  const std::vector<std::string> odd{tmp / "apache.", tmp / "space "};
  for (const std::string& path : odd) ASSERT_TRUE(zelfs_test::MakeDirAsIs(path)) << path;
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), ""));
  ASSERT_TRUE(listing);
  std::vector<Entry> expected{{"apache", "apache/", true}};
#ifndef _WIN32
  expected.push_back({"apache.", "apache./", true});
  expected.push_back({"space ", "space /", true});
#endif
  const std::vector<Entry> listed = Walk(listing.get());
  EXPECT_EQ(listed, Sorted(expected));
  CloseNow(listing);
  // Each listed directory, listed by its full name, is itself.
  for (const Entry& entry : listed) {
    zelfs::Listing inner(zelfsCreateEnumIndir(dir.get(), entry.fullName.c_str()));
    ASSERT_TRUE(inner) << entry.fullName;
    EXPECT_EQ(Walk(inner.get()).size(), entry.name == "apache" ? 1u : 0u) << entry.fullName;
  }
  CloseNow(dir);
  zelfs_test::RemoveAsIs(odd);
}

// A path that is not well-formed UTF-8 names one entry in every call: the
// directory such a path created is the one its listing lists, on both
// platforms (each ill-formed byte reads as U+FFFD).
TEST(Listing, AnIllFormedPathListsWhatItCreated) {
  TempDir tmp;
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::File file(zelfsCreateFileIndir(dir.get(), "mal\xFF/f.txt", 1));
  ASSERT_TRUE(file);
  CloseNow(file);
  EXPECT_EQ(tmp.Tree(), (std::vector<std::string>{"mal\xEF\xBF\xBD", "mal\xEF\xBF\xBD/f.txt"}));
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), "mal\xFF/"));
  ASSERT_TRUE(listing);
  EXPECT_EQ(Walk(listing.get()), (std::vector<Entry>{{"f.txt", "mal\xFF/f.txt", false}}));
}

TEST(CreateEnumIndir, RefusesWhatIsNotADirectoryUnderTheRoot) {
  Tree tree;
  for (const char* rel : {"missing/", "missing", "top.txt", "top.txt/", "sub/a.txt"}) {
    EXPECT_FALSE(Opened(zelfsCreateEnumIndir(tree.dir(), rel))) << rel;
  }
}

TEST(CreateEnum, TheFormsItTakes) {
  Tree tree;
  const std::string top = tree.tmp().path();
  const std::vector<Entry> rootEntries = Sorted({
      {"sub", "sub/", true},
      {"top.txt", "top.txt", false},
      {"vide", "vide/", true},
  });
  std::vector<Entry> bareSub;
  for (const Entry& entry : kSubEntries) {
    bareSub.push_back({entry.name, entry.fullName.substr(4), entry.isDirectory});
  }
  const struct {
    std::string path;
    std::vector<Entry> entries;
  } cases[] = {
      {top + "/", rootEntries},  // an existing directory: bare full names
      {top + "/sub/", Sorted(bareSub)},
      {Backslashed(top + "/sub/"), Sorted(bareSub)},
      {top + ":", rootEntries},      // the container form, its root
      {top + ":sub/", kSubEntries},  // full names relative to the container
      {Backslashed(top) + ":sub\\", kSubEntries},
      {top + ":vide/", {}},
  };
  for (const auto& c : cases) {
    zelfs::Listing listing(zelfsCreateEnum(c.path.c_str()));
    ASSERT_TRUE(listing) << c.path;
    EXPECT_EQ(Walk(listing.get()), c.entries) << c.path;
  }
}

TEST(CreateEnum, PathsThatNameNoDirectoryGiveNull) {
  Tree tree;
  const std::string top = tree.tmp().path();
  const std::string cases[] = {
      "data-that-does-not-exist",  // neither separator
      top + "/missing/",           // missing, as a path and in the container form
      top + ":missing/",
      top + ":top.txt",  // a file in the container form
      top + "/top.txt",  // an existing file: its name is no directory
      top + "/top.txt:",
  };
  for (const std::string& path : cases) {
    EXPECT_FALSE(Opened(zelfsCreateEnum(path.c_str()))) << path;
  }
}

// A listing made inside a handle keeps working once the handle is closed; a
// listing made from a path takes its own handle with it on close, and the
// host's handle stays usable after the borrowing record is gone.
TEST(Records, ListingsOutliveTheirHandle) {
  Tree tree;
  zelfs::Dir dir(zelfsOpenDir(tree.tmp().path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing borrowing(zelfsCreateEnumIndir(dir.get(), "sub/"));
  ASSERT_TRUE(borrowing);
  ASSERT_EQ(zelfsMoveNext(borrowing.get()), 1);
  CloseNow(dir);
  zelfsReset(borrowing.get());
  EXPECT_EQ(Walk(borrowing.get()), kSubEntries);
  CloseNow(borrowing);

  zelfs::Listing again(zelfsCreateEnumIndir(tree.dir(), "sub/"));
  ASSERT_TRUE(again);
  CloseNow(again);
  zelfsBool answer = 0;
  EXPECT_EQ(zelfsIsDirectoryExist(tree.dir(), (tree.tmp() / "sub").c_str(), &answer), 1);
  EXPECT_EQ(answer, 1);
  zelfs::File file(zelfsCreateFileIndir(tree.dir(), "sub/a.txt", 0));
  EXPECT_TRUE(file);
  CloseNow(file);

  zelfs::Listing owning(zelfsCreateEnum((tree.tmp() / "sub/").c_str()));
  ASSERT_TRUE(owning);
  EXPECT_EQ(Walk(owning.get()).size(), kSubEntries.size());
  zelfsCloseFile(owning.release());  // one routine under both names
}

TEST(Names, ReleasedByTheLibraryOrByArrayDelete) {
  Tree tree;
  zelfs::Listing listing(zelfsCreateEnumIndir(tree.dir(), "sub/d/"));
  ASSERT_TRUE(listing);
  ASSERT_EQ(zelfsMoveNext(listing.get()), 1);
  char* first = nullptr;
  char* second = nullptr;
  ASSERT_EQ(zelfsGetName(listing.get(), &first), 1);
  ASSERT_EQ(zelfsGetName(listing.get(), &second), 1);
  EXPECT_NE(first, second);  // each call hands out its own copy
  EXPECT_STREQ(first, "deeper.bin");
  EXPECT_STREQ(second, "deeper.bin");
  zelfsFreeString(first);
  delete[] second;  // the strings are still array-new allocations
}

}  // namespace
