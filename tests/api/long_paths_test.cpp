// Paths far past Windows' MAX_PATH work as short ones do, on every kind of
// handle, and names or paths too long for the system are refused with
// ZELFS_ERR_TOO_LONG before anything is made.
//
// Under Wine the long-path tests run with StrictPaths on: zelfs.dll's calls
// to Windows then fail for a plain path of 260 units or more (248 for
// CreateDirectoryW) as Windows without the long-path opt-in fails them, so
// only paths the DLL gives in the \\?\ form get through. Natively the same
// tests run; Linux takes paths up to 4,096 bytes, so 4,000 units (all ASCII
// here) is the longest case on both targets. Under Wine that case also fits
// Wine's own limit, a Unix path (prefix and drive folder included) under
// 4,096 bytes, because the temporary folder's Windows path is short.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/modes.h"
#include "support/mounts.h"
#include "support/records.h"
#include "support/strict_paths.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::CloseNow;
using zelfs_test::CurrentDirGuard;
using zelfs_test::Names;
using zelfs_test::Opened;
using zelfs_test::ReadRest;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

#ifdef _WIN32
// The long-path tests see Windows' limits; the counter says whether a plain
// long path reached one of the wrapped calls.
struct Strict {
  zelfs_test::StrictPaths paths;
  Strict() {
    // The calls every long-path case goes through must be covered, or the
    // tests below would show nothing.
    const auto& wrapped = paths.wrapped();
    auto has = [&wrapped](const char* name) {
      for (const std::string& function : wrapped)
        if (function == name) return true;
      return false;
    };
    EXPECT_TRUE(has("GetFileAttributesW"));
    EXPECT_TRUE(has("CreateDirectoryW"));
    EXPECT_TRUE(has("CreateFileW"));
    EXPECT_TRUE(has("_wfopen") || has("CreateFileW"));
    EXPECT_TRUE(has("_wfindfirst64") || has("_wfindfirst64i32") || has("FindFirstFileExW") ||
                has("FindFirstFileW"));
  }
  ~Strict() { EXPECT_EQ(paths.refusals(), 0) << "a plain path past MAX_PATH reached Windows"; }
};
#else
struct Strict {
  Strict() {}  // natively the system's own limits are the test
};
#endif

// UTF-16 units of UTF-8 text (every character here is in the BMP).
std::size_t Units(const std::string& text) {
  std::size_t units = 0;
  for (char c : text) units += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return units;
}

// A relative path of levels below a directory whose path is prefix units
// long, so that prefix + rel is total units: a level with a non-ASCII name,
// levels of 99 characters, then a file name that makes up the rest. stem
// starts every name, so that two trees of one length differ from the first
// character.
std::string DeepRel(std::size_t prefix, std::size_t total, char stem) {
  std::string rel = std::string(1, stem) +
                    "-donn\xC3\xA9"
                    "es/";
  std::size_t level = 0;
  while (prefix + Units(rel) + 100 + 20 < total) {
    std::string name = std::string(1, stem) + std::to_string(level++);
    name.resize(99, 'x');
    rel += name + "/";
  }
  std::string leaf = std::string(1, stem) + "leaf";
  leaf.resize(total - prefix - Units(rel) - 4, 'y');
  return rel + leaf + ".txt";
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// How the handle reaches its root: as an absolute path, or relative to the
// current directory (then the library's paths are relative too, and only
// their full form is long).
enum class Host { kAbsolute, kRelative };

struct LongCase {
  std::size_t units;
  Host host;
  uint32_t flags;
};

std::string CaseName(const testing::TestParamInfo<LongCase>& info) {
  std::string name = std::to_string(info.param.units);
  name += info.param.host == Host::kAbsolute ? "Absolute" : "Relative";
  if (info.param.flags & ZELFS_CONFINE_TO_ROOT) name += "Confined";
  if (info.param.flags & ZELFS_MATCH_CASE_INSENSITIVE) name += "IgnoringCase";
  return name;
}

class LongPaths : public testing::TestWithParam<LongCase> {
 protected:
  TempDir base;
};

// Made through missing parents, opened in all six modes, listed, asked
// about, and translated: the same results as for a short path.
TEST_P(LongPaths, WorkAsShortPathsDo) {
  const LongCase& param = GetParam();
  // The handle's root as the host names it; full names are what Windows
  // counts.
  std::unique_ptr<CurrentDirGuard> inBase;
  std::string root = base.path();
  if (param.host == Host::kRelative) {
    inBase = std::make_unique<CurrentDirGuard>(base.path());
    root = ".";
  }
  const std::string rel = DeepRel(Units(base.path()) + 1, param.units, 'a');
  const std::string file = root + "/" + rel;  // as the existence questions take it
  ASSERT_EQ(Units(base.path() + "/" + rel), param.units);

  const Strict strict;
  zelfs::Dir dir(zelfsOpenDirEx(root.c_str(), param.flags));
  ASSERT_TRUE(dir) << zelfsGetLastError();
  const bool ignoreCase = (param.flags & ZELFS_MATCH_CASE_INSENSITIVE) != 0;
  // With the case flag, every path after the first names the levels in
  // another case.
  const std::string asked = ignoreCase ? Upper(rel) : rel;

  // Made with every missing parent: mode 1 writes, mode 2 appends.
  zelfs::File made(zelfsCreateFileIndir(dir.get(), rel.c_str(), 1));
  ASSERT_TRUE(made) << zelfsGetLastError();
  EXPECT_EQ(zelfsWrite(made.get(), "0123", 4), 4);
  EXPECT_TRUE(made.Close());
  EXPECT_EQ(base.ReadFile(rel), "0123");

  // Every mode, in an order that leaves a known text before each: what it
  // reads (-1: it cannot read) and what the file holds after writing "ab".
  struct ModeCase {
    int32_t mode;
    const char* reads;
    const char* after;
  };
  for (const ModeCase& m : std::vector<ModeCase>{{0, "0123", "0123"},
                                                 {3, "0123", "0123ab"},
                                                 {2, nullptr, "0123abab"},
                                                 {5, "0123abab", "0123ababab"},
                                                 {4, "", "ab"},
                                                 {1, nullptr, "ab"}}) {
    SCOPED_TRACE("mode " + std::to_string(m.mode));
    const zelfs_test::ModeRow& row = zelfs_test::kModeTable[m.mode];
    zelfs::File record(zelfsCreateFileIndir(dir.get(), asked.c_str(), m.mode));
    ASSERT_TRUE(record) << zelfsGetLastError();
    if (row.reads) {
      EXPECT_EQ(ReadRest(record.get()), m.reads);
    }
    if (row.writes) {
      if (row.reads) {
        EXPECT_EQ(zelfsSeek(record.get(), 0, 2), 0);
      }
      EXPECT_EQ(zelfsWrite(record.get(), "ab", 2), 2);
    }
    EXPECT_TRUE(record.Close());
    EXPECT_EQ(base.ReadFile(rel), m.after);
  }

  // Listed: the leaf's directory, and one level further up.
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), Parent(asked).c_str()));
  ASSERT_TRUE(listing) << zelfsGetLastError();
  const std::string leaf = rel.substr(rel.rfind('/') + 1);
  const std::vector<std::string> names = Names(listing.get());
  CloseNow(listing);
  EXPECT_NE(std::find(names.begin(), names.end(), leaf), names.end()) << names.size();

  // Asked about, by system path; a missing sibling is answered too.
  const std::string askedFile = root + "/" + asked;
  zelfsBool exists = 7;
  EXPECT_TRUE(zelfsIsFileExist(dir.get(), askedFile.c_str(), &exists)) << zelfsGetLastError();
  EXPECT_EQ(exists, 1);
  EXPECT_TRUE(zelfsIsDirectoryExist(dir.get(), Parent(askedFile).c_str(), &exists));
  EXPECT_EQ(exists, 1);
  EXPECT_TRUE(zelfsIsFileExist(dir.get(), (file + "-missing").c_str(), &exists));
  EXPECT_EQ(exists, 0);

  // A file opened by its full system path, through its own handle.
  zelfs::File direct(zelfsCreateFile(file.c_str(), 0));
  ASSERT_TRUE(direct) << zelfsGetLastError();
  EXPECT_EQ(ReadRest(direct.get()), "ab");
}

// A translation's result is what the host opens with its own calls: on
// Windows, one of 248 units or more comes in the \\?\ form with backslashes,
// absolute, which Windows opens without the long-path opt-in.
TEST_P(LongPaths, TranslateToAPathTheHostCanOpen) {
  const LongCase& param = GetParam();
  std::unique_ptr<CurrentDirGuard> inBase;
  std::string root = base.path();
  if (param.host == Host::kRelative) {
    inBase = std::make_unique<CurrentDirGuard>(base.path());
    root = ".";
  }
  const std::string rel = DeepRel(Units(base.path()) + 1, param.units, 't');
  base.MakeDir(Parent(rel));
  base.WriteFile(rel, "translated");
  const std::string name = UniqueName("long");
  const Strict strict;
  const zelfs_test::Mounted mount(name, root, param.flags);
  const bool ignoreCase = (param.flags & ZELFS_MATCH_CASE_INSENSITIVE) != 0;
  const std::string virtualPath = name + (ignoreCase ? Upper(rel) : rel);

  const int32_t length = zelFSZelToSyspath(virtualPath.c_str(), nullptr, 0);
  ASSERT_GT(length, 0) << zelfsGetLastError();
  std::string result(static_cast<std::size_t>(length), '\0');
  EXPECT_EQ(zelFSZelToSyspath(virtualPath.c_str(), result.data(), length), length);
#ifdef _WIN32
  EXPECT_EQ(result.rfind("\\\\?\\", 0), 0u) << result.substr(0, 40);
  EXPECT_EQ(result.find('/'), std::string::npos);
  EXPECT_EQ(Units(result), 4 + param.units);  // the prefix, then the full path
#else
  EXPECT_EQ(result, root + "/" + rel);
#endif
  std::ifstream opened(zelfs_test::FsPath(result), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "translated");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongPaths,
    testing::Values(LongCase{300, Host::kAbsolute, 0}, LongCase{300, Host::kRelative, 0},
                    LongCase{1000, Host::kAbsolute, 0}, LongCase{1000, Host::kRelative, 0},
                    LongCase{4000, Host::kAbsolute, 0}, LongCase{4000, Host::kRelative, 0},
                    LongCase{300, Host::kAbsolute, ZELFS_CONFINE_TO_ROOT},
                    LongCase{1000, Host::kRelative, ZELFS_CONFINE_TO_ROOT},
                    LongCase{4000, Host::kAbsolute, ZELFS_CONFINE_TO_ROOT},
                    LongCase{300, Host::kRelative, ZELFS_MATCH_CASE_INSENSITIVE},
                    LongCase{1000, Host::kAbsolute, ZELFS_MATCH_CASE_INSENSITIVE},
                    LongCase{4000, Host::kAbsolute,
                             ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT}),
    CaseName);

// The long form skips Windows' own reading of a path, so the library reads
// it first: a long path whose last name ends in dots and spaces makes the
// file the short form would make (Windows drops them), never one that other
// programs cannot name. Linux keeps them: they are part of the name there.
TEST(LongPathNames, EndInTheNameTheShortFormWouldGive) {
  TempDir base;
  const std::string rel = DeepRel(Units(base.path()) + 1, 400, 'd');
  const Strict strict;
  zelfs::Dir dir(zelfsOpenDir(base.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::File file(zelfsCreateFileIndir(dir.get(), (rel + ". .").c_str(), 1));
  ASSERT_TRUE(file) << zelfsGetLastError();
  EXPECT_EQ(zelfsWrite(file.get(), "dots", 4), 4);
  EXPECT_TRUE(file.Close());
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), Parent(rel).c_str()));
  ASSERT_TRUE(listing) << zelfsGetLastError();
  const std::string leaf = rel.substr(rel.rfind('/') + 1);
#ifdef _WIN32
  EXPECT_EQ(Names(listing.get()), (std::vector<std::string>{leaf}));
  EXPECT_EQ(base.ReadFile(rel), "dots");
#else
  EXPECT_EQ(Names(listing.get()), (std::vector<std::string>{leaf + ". ."}));
  EXPECT_EQ(base.ReadFile(rel + ". ."), "dots");
#endif
}

// A host may name a long path in the \\?\ form itself; the library turns
// its backslashes into '/', and gives it back to Windows as written. On
// Linux such a path names nothing.
TEST(LongPathNames, AHostsOwnLongFormWorks) {
  TempDir base;
  const std::string root = "\\\\?\\" + zelfs_test::Backslashed(base.path());
  const std::string rel = DeepRel(Units(base.path()) + 1, 600, 'v');
  const Strict strict;
  zelfs::Dir dir(zelfsOpenDir(root.c_str()));
#ifdef _WIN32
  ASSERT_TRUE(dir) << zelfsGetLastError();
  zelfs::File file(zelfsCreateFileIndir(dir.get(), rel.c_str(), 1));
  ASSERT_TRUE(file) << zelfsGetLastError();
  EXPECT_EQ(zelfsWrite(file.get(), "verbatim", 8), 8);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(base.ReadFile(rel), "verbatim");
  zelfsBool exists = 7;
  EXPECT_TRUE(
      zelfsIsFileExist(dir.get(), (root + "\\" + zelfs_test::Backslashed(rel)).c_str(), &exists));
  EXPECT_EQ(exists, 1);
  CloseNow(dir);
#else
  EXPECT_FALSE(dir);
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
#endif
}

// Short translations stay as they were written.
TEST(ShortPaths, TranslateAsWritten) {
  TempDir base;
  zelfs_test::Mounted mount(UniqueName("short"), base.path());
  char result[512] = {};
  ASSERT_GT(zelFSZelToSyspath(mount.operator+("a/b.txt").c_str(), result, sizeof result), 0);
  EXPECT_EQ(std::string(result), base.path() + "/a/b.txt");
}

// A name of more than 255 UTF-16 units, or a path longer than the system
// takes in any form (Windows: 32,767 units; Linux: 4,096 bytes), is "too
// long" on both targets, decided before any call: nothing is made on the
// way, and the existence questions answer that it does not exist.
TEST(TooLong, NamesAndPathsAreRefusedBeforeAnythingIsMade) {
  TempDir base;
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  std::string pairs;
  for (int i = 0; i < 128; ++i) pairs += emoji;  // 256 units
  std::string deep;
  while (deep.size() < 70000) deep += std::string(200, 'p') + "/";
  const struct {
    const char* what;
    std::string rel;
  } cases[] = {
      {"a name of 256 units", "new/" + std::string(256, 'n') + ".txt"},
      {"a name of 128 surrogate pairs", "new/" + pairs},
      {"a path of 70,000 bytes", "new/" + deep + "f.txt"},
  };
  zelfs::Dir dir(zelfsOpenDir(base.path().c_str()));
  ASSERT_TRUE(dir);
  const std::string name = UniqueName("toolong");
  zelfs_test::Mounted mount(name, base.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t mode : {0, 1, 2, 4, 5}) {
      EXPECT_FALSE(Opened(zelfsCreateFileIndir(dir.get(), c.rel.c_str(), mode))) << mode;
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_TOO_LONG) << mode;
      EXPECT_FALSE(Opened(zelFSCreateStub((name + c.rel).c_str(), mode))) << mode;
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_TOO_LONG) << mode;
    }
    EXPECT_FALSE(Opened(zelfsCreateEnumIndir(dir.get(), (c.rel + "/").c_str())));
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_TOO_LONG);
    EXPECT_EQ(zelFSCreateDirectory((base / c.rel).c_str()), 0);
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_TOO_LONG);
    EXPECT_FALSE(Opened(zelfsOpenDir((base / c.rel).c_str())));
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_TOO_LONG);
    zelfsBool exists = 7;
    EXPECT_TRUE(zelfsIsFileExist(dir.get(), (base / c.rel).c_str(), &exists));
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(base.Exists("new")) << "a parent was made for a path too long to open";
  }
  // The longest name is taken, on both targets.
  const std::string longest = "new/" + std::string(255, 'n');
  zelfs::File file(zelfsCreateFileIndir(dir.get(), longest.c_str(), 1));
  EXPECT_TRUE(file) << zelfsGetLastError();
  CloseNow(file);
  EXPECT_TRUE(base.Exists(longest));
}

}  // namespace
