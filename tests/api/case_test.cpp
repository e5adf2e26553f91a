// Names matched without regard to case (ZELFS_MATCH_CASE_INSENSITIVE), as a
// host written for Windows expects: one table of cases run on both
// platforms with the same results (Windows matches so by itself), and
// natively the same cases without the flag, which keep today's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mounts.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::CloseNow;
using zelfs_test::Mounted;
using zelfs_test::Opened;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

#ifdef _WIN32
constexpr bool kSystemIgnoresCase = true;
#else
constexpr bool kSystemIgnoresCase = false;
#endif

// data/textures/wall.png and ärger/σ.txt, and a handle on them with or
// without the flag.
struct CaseTree {
  TempDir tmp;
  zelfs::Dir dir;
  explicit CaseTree(uint32_t flags) {
    tmp.MakeDir("data/textures");
    tmp.WriteFile("data/textures/wall.png", "mur");
    tmp.MakeDir("ärger");
    tmp.WriteFile("ärger/σ.txt", "sigma");
    dir = zelfs::Dir(zelfsOpenDirEx(tmp.path().c_str(), flags));
  }
  std::string Read(const char* rel) const {
    return zelfs_test::ReadThrough(dir.get(), rel).value_or("(none)");
  }
  bool Write(const char* rel, const char* text) const {
    return zelfs_test::WriteThrough(dir.get(), rel, text);
  }
  bool IsFile(const std::string& rel) const {
    zelfsBool answer = 0;
    return zelfsIsFileExist(dir.get(), (tmp / rel).c_str(), &answer) && answer;
  }
  bool IsDir(const std::string& rel) const {
    zelfsBool answer = 0;
    return zelfsIsDirectoryExist(dir.get(), (tmp / rel).c_str(), &answer) && answer;
  }
  std::vector<std::string> List(const char* rel) const {
    const zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), rel));
    if (!listing) return {"(none)"};
    return zelfs_test::Names(listing.get(), true);
  }
};

// Each case once with the flag (every platform: found) and once without
// (natively: not found, as before; on Windows: found).
struct Lookup {
  const char* rel;
  const char* content;  // what reading it gives when it is found
};
const Lookup kLookups[] = {
    {"data/textures/wall.png", "mur"},  // the case as on disk
    {"DATA/textures/wall.png", "mur"},  // a wrong-case level at the top
    {"data/TEXTURES/wall.png", "mur"},  // in the middle
    {"data/textures/Wall.PNG", "mur"},  // at the end
    {"Data/Textures/WALL.png", "mur"},  // at every level
    {"ÄRGER/Σ.TXT", "sigma"},           // non-ASCII letters: Ä/ä, Σ/σ
    {"äRGER/σ.Txt", "sigma"},
};

TEST(IgnoringCase, OpensFindsAndListsWhateverTheCase) {
  for (bool flagged : {true, false}) {
    SCOPED_TRACE(flagged ? "with the flag" : "without it");
    CaseTree tree(flagged ? ZELFS_MATCH_CASE_INSENSITIVE : 0);
    ASSERT_TRUE(tree.dir);
    for (const Lookup& c : kLookups) {
      SCOPED_TRACE(c.rel);
      const bool exact = std::string(c.rel) == "data/textures/wall.png";
      const bool found = flagged || kSystemIgnoresCase || exact;
      EXPECT_EQ(tree.Read(c.rel), found ? c.content : "(none)");
      EXPECT_EQ(tree.IsFile(c.rel), found);
      const std::string parent = std::string(c.rel).substr(0, std::string(c.rel).rfind('/') + 1);
      EXPECT_EQ(tree.IsDir(parent), found || parent == "data/textures/" || parent == "ärger/");
    }
    // A listing of a wrong-case directory lists it, under the path asked for.
    EXPECT_EQ(tree.List("DATA/Textures/"), flagged || kSystemIgnoresCase
                                               ? std::vector<std::string>{"DATA/Textures/wall.png"}
                                               : std::vector<std::string>{"(none)"});
    // A name with no variant at all is missing either way.
    EXPECT_EQ(tree.Read("data/textures/floor.png"), "(none)");
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
  }
}

// Writing through a name in another case writes the existing file, as
// Windows does, instead of making a second one; new levels are made below
// the existing ones, in the case written.
TEST(IgnoringCase, WritingFindsTheExistingFileAndLevels) {
  CaseTree tree(ZELFS_MATCH_CASE_INSENSITIVE);
  ASSERT_TRUE(tree.dir);
  EXPECT_TRUE(tree.Write("DATA/Textures/WALL.png", "neuf"));
  EXPECT_TRUE(tree.Write("Data/Neu/Datei.txt", "x"));
  EXPECT_TRUE(tree.Write("ÄRGER/Σ.TXT", "SIGMA"));
  EXPECT_EQ(tree.tmp.Tree(),
            (std::vector<std::string>{"data", "data/Neu", "data/Neu/Datei.txt", "data/textures",
                                      "data/textures/wall.png", "ärger", "ärger/σ.txt"}));
  EXPECT_EQ(tree.tmp.ReadFile("data/textures/wall.png"), "neuf");
  EXPECT_EQ(tree.tmp.ReadFile("ärger/σ.txt"), "SIGMA");
}

// The root itself may be written in another case, and the mount's paths
// match as the handle's do; mount names are still matched exactly.
TEST(IgnoringCase, RootsAndMounts) {
  TempDir tmp;
  tmp.MakeDir("Spiel/data");
  tmp.WriteFile("Spiel/data/wall.png", "mur");
  const std::string wrongRoot = tmp / "SPIEL";
  zelfs::Dir dir(zelfsOpenDirEx(wrongRoot.c_str(), ZELFS_MATCH_CASE_INSENSITIVE));
  ASSERT_TRUE(dir);
  EXPECT_TRUE(Opened(zelfsCreateFileIndir(dir.get(), "DATA/Wall.png", 0)));
  CloseNow(dir);

  const std::string name = UniqueName("spiel");
  const Mounted mount(name, tmp / "Spiel", ZELFS_MATCH_CASE_INSENSITIVE);
  ASSERT_EQ(zelfsGetLastError(), ZELFS_OK);
  zelfs::Stub stub(zelFSCreateStub((name + "Data/WALL.PNG").c_str(), 0));
  ASSERT_TRUE(stub);
  EXPECT_EQ(zelfs_test::ReadRest(stub.get()), "mur");
  CloseNow(stub);
  // The translation names the file as it is on disk.
  char path[1024];
  const int32_t length = zelFSZelToSyspath((name + "DATA/Wall.png").c_str(), path, sizeof path);
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::string(path, static_cast<std::size_t>(length)),
            tmp / (kSystemIgnoresCase ? "Spiel/DATA/Wall.png" : "Spiel/data/wall.png"));
  std::string upperName = name;
  for (char& c : upperName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(Opened(zelFSCreateStub((upperName + "data/wall.png").c_str(), 0)));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
}

// A mount whose own path is written in another case: its translations name
// every level as on disk (natively; Windows takes the path as written, which
// names the same file there), so a host's own calls find the file.
TEST(IgnoringCase, TranslationNamesTheMountedPathAsOnDisk) {
  TempDir tmp;
  tmp.MakeDir("Spiel/data");
  tmp.WriteFile("Spiel/data/wall.png", "mur");
  const std::string name = UniqueName("spiel");
  const Mounted mount(name, tmp / "SPIEL", ZELFS_MATCH_CASE_INSENSITIVE);
  ASSERT_EQ(zelfsGetLastError(), ZELFS_OK);
  for (const char* rest : {"DATA/Wall.png", "data/wall.png"}) {
    char path[1024];
    const int32_t length = zelFSZelToSyspath((name + rest).c_str(), path, sizeof path);
    ASSERT_GT(length, 0) << rest;
    const std::string translated(path, static_cast<std::size_t>(length));
    EXPECT_EQ(translated, kSystemIgnoresCase ? tmp / "SPIEL/" + rest : tmp / "Spiel/data/wall.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(zelfs_test::FsPath(translated))) << translated;
  }
}

// A confined handle's existence questions take paths that start with its
// root as it was opened: in that case, not in the case on disk (which
// Windows refuses too, comparing the text).
TEST(IgnoringCase, AConfinedRootIsThePathAsItWasOpened) {
  TempDir tmp;
  tmp.MakeDir("Spiel/data");
  tmp.WriteFile("Spiel/data/wall.png", "mur");
  zelfs::Dir dir(zelfsOpenDirEx((tmp / "SPIEL").c_str(),
                                ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT));
  ASSERT_TRUE(dir);
  zelfsBool answer = 0;
  EXPECT_TRUE(zelfsIsFileExist(dir.get(), (tmp / "SPIEL/Data/WALL.png").c_str(), &answer));
  EXPECT_EQ(answer, 1);
  for (const char* written : {"Spiel/data/wall.png", "Spiel/data/", "spiel/DATA/Wall.png"}) {
    answer = 0;
    EXPECT_FALSE(zelfsIsFileExist(dir.get(), (tmp / written).c_str(), &answer)) << written;
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_OUTSIDE_ROOT) << written;
    EXPECT_FALSE(zelfsIsDirectoryExist(dir.get(), (tmp / written).c_str(), &answer)) << written;
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_OUTSIDE_ROOT) << written;
  }
}

// Names match as Windows' own uppercase table has it, which is not
// Unicode's: the dotless i, the final sigma, a titlecase digraph, the micro
// sign and the long s have no uppercase there, so each of these pairs is two
// files, on both platforms; the last pairs are one file.
TEST(IgnoringCase, TheCaseTableIsWindows) {
  struct Pair {
    const char* written;
    const char* then;
    bool sameFile;
  };
  const Pair kPairs[] = {
      {"ı.txt", "I.txt", false},  // U+0131 dotless i
      {"ı.txt", "i.txt", false},
      {"ς.txt", "Σ.txt", false},  // U+03C2 final sigma
      {"ς.txt", "σ.txt", false},
      {"ǅ.txt", "Ǆ.txt", false},  // U+01C5 titlecase digraph
      {"µ.txt", "Μ.txt", false},  // U+00B5 micro sign, U+039C capital mu
      {"ſ.txt", "S.txt", false},  // U+017F long s
      {"σ.txt", "Σ.txt", true},
      {"ǆ.txt", "Ǆ.txt", true},  // U+01C6 maps to U+01C4
      {"é.txt", "É.txt", true},
      {"ÿ.txt", "Ÿ.txt", true},  // U+00FF maps outside Latin-1, to U+0178
  };
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(std::string(pair.written) + " then " + pair.then);
    CaseTree tree(ZELFS_MATCH_CASE_INSENSITIVE);
    ASSERT_TRUE(tree.dir);
    ASSERT_TRUE(tree.Write(pair.written, "1"));
    ASSERT_TRUE(tree.Write(pair.then, "2"));
    // The second write opens the first file when the names are one.
    std::vector<std::string> expected{"data/", "ärger/", pair.written};
    if (!pair.sameFile) expected.push_back(pair.then);
    EXPECT_EQ(tree.List(""), zelfs_test::Sorted(expected));
    EXPECT_EQ(tree.Read(pair.written), pair.sameFile ? "2" : "1");
    EXPECT_EQ(tree.Read(pair.then), "2");
  }
}

// Where names differ only in case (Linux can hold both), the exact one wins,
// else the first in byte order.
TEST(IgnoringCase, AmongVariantsTheExactNameThenTheFirstInByteOrder) {
  if (kSystemIgnoresCase) GTEST_SKIP() << "this file system cannot hold two such names";
  TempDir tmp;
  tmp.WriteFile("Readme.txt", "mixed");
  tmp.WriteFile("README.TXT", "upper");
  zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), ZELFS_MATCH_CASE_INSENSITIVE));
  ASSERT_TRUE(dir);
  for (const auto& [rel, expected] : std::vector<std::pair<const char*, const char*>>{
           {"Readme.txt", "mixed"}, {"README.TXT", "upper"}, {"readme.txt", "upper"}}) {
    EXPECT_EQ(zelfs_test::ReadThrough(dir.get(), rel), expected) << rel;
  }
}

TEST(IgnoringCase, UnknownFlagBitsOpenAndMountNothing) {
  TempDir tmp;
  for (uint32_t flags : {0x8u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(Opened(zelfsOpenDirEx(tmp.path().c_str(), flags))) << flags;
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
    const std::string name = UniqueName("drapeaux");
    zelFSMountPathEx(name.c_str(), tmp.path().c_str(), flags);
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(zelFSZelToSyspath((name + "x").c_str(), nullptr, 0), 0) << flags;
  }
}

}  // namespace
