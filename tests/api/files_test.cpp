// Files through the exports: parent creation, position and end-of-file,
// positions past 2 GiB, records outliving their handle, and opening straight
// from a path. What each open mode does, and switching direction in the
// update modes, are checked for every kind of stream in streams_test.cpp;
// null records, bad counts and buffers, unknown origins and records of the
// wrong kind in bad_input_test.cpp.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::TempDir;

/// A directory handle on a temporary directory, closed at the end.
class DirFixture {
 public:
  DirFixture() : dir_(zelfsOpenDir(tmp_.path().c_str())) {}
  ~DirFixture() { zelfsCloseDir(dir_); }
  DirFixture(const DirFixture&) = delete;
  DirFixture& operator=(const DirFixture&) = delete;
  const TempDir& tmp() const { return tmp_; }
  DirHandle* dir() const { return dir_; }
  OpenRecord* Open(const std::string& rel, int32_t mode) const {
    return zelfsCreateFileIndir(dir_, rel.c_str(), mode);
  }

 private:
  TempDir tmp_;
  DirHandle* dir_;
};

/// Everything from the current position to the end.
std::string ReadRest(OpenRecord* file) {
  std::string text;
  char chunk[7];
  for (;;) {
    int32_t got = zelfsRead(file, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

int32_t WriteText(OpenRecord* file, const std::string& text) {
  return zelfsWrite(file, text.data(), static_cast<int32_t>(text.size()));
}

std::string ReadCount(OpenRecord* file, int32_t count) {
  std::string text(static_cast<std::size_t>(count), '\0');
  int32_t got = zelfsRead(file, text.data(), count);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

const std::string kOriginal = "0123456789";

// ---- Parent directories ----------------------------------------------------

TEST(ParentCreation, BackslashesInTheRelativePathAreSeparators) {
  DirFixture fx;
  OpenRecord* file = fx.Open("données\\жук\\café.bin", 1);
  ASSERT_NE(file, nullptr);
  zelfsCloseFile(file);
  EXPECT_EQ(fx.tmp().Tree(),
            (std::vector<std::string>{"données", "données/жук", "données/жук/café.bin"}));
}

// A parent that exists as a file cannot be made; the open fails cleanly.
TEST(ParentCreation, AParentThatIsAFileFailsTheOpen) {
  DirFixture fx;
  fx.tmp().WriteFile("café", "file");
  EXPECT_EQ(fx.Open("café/жук.bin", 1), nullptr);
  EXPECT_EQ(fx.Open("café/sub/жук.bin", 4), nullptr);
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
    EXPECT_EQ(fx.Open(deep, 1), nullptr) << levels;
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
    OpenRecord* file = fx.Open(row.rel, 1);
    EXPECT_EQ(file != nullptr, row.opens);
    zelfsCloseFile(file);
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
    OpenRecord* file = fx.Open(rel, 1);
    ASSERT_NE(file, nullptr) << rel;
    EXPECT_EQ(WriteText(file, rel), static_cast<int32_t>(std::strlen(rel)));
    zelfsCloseFile(file);
    EXPECT_EQ(fx.tmp().ReadFile(rel + 1), rel);
  }
  EXPECT_EQ(fx.tmp().Tree(), (std::vector<std::string>{"café.bin", "données", "données/жук.bin"}));
}

// ---- Position and end of file ----------------------------------------------

TEST(Position, TellFollowsWritesSeeksAndReads) {
  DirFixture fx;
  OpenRecord* file = fx.Open("café.bin", 4);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsTell(file), 0);
  EXPECT_EQ(WriteText(file, "01234"), 5);
  EXPECT_EQ(zelfsTell(file), 5);

  const struct {
    int32_t offset;
    int32_t origin;
    int32_t position;
  } moves[] = {
      {0, 2, 5}, {2, 0, 2}, {1, 1, 3}, {-1, 2, 4}, {-4, 1, 0}, {0, 1, 0}, {100, 0, 100},
  };
  for (const auto& m : moves) {
    EXPECT_EQ(zelfsSeek(file, m.offset, m.origin), 0) << m.offset << "," << m.origin;
    EXPECT_EQ(zelfsTell(file), m.position) << m.offset << "," << m.origin;
  }
  EXPECT_EQ(zelfsSeek(file, 1, 0), 0);
  EXPECT_EQ(ReadCount(file, 2), "12");
  EXPECT_EQ(zelfsTell(file), 3);
  zelfsCloseFile(file);
}

TEST(Position, FailedSeeksAnswerNonZeroAndStayPut) {
  DirFixture fx;
  fx.tmp().WriteFile("café.bin", kOriginal);
  OpenRecord* file = fx.Open("café.bin", 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(zelfsSeek(file, 4, 0), 0);
  EXPECT_NE(zelfsSeek(file, -1, 0), 0);  // before the start
  EXPECT_NE(zelfsSeek(file, -20, 2), 0);
  EXPECT_EQ(zelfsTell(file), 4);
  EXPECT_EQ(ReadRest(file), "456789");
  // After a read the runtime holds the file in its buffer; a failed seek
  // still leaves the stream where the read left it.
  ASSERT_EQ(zelfsSeek(file, 0, 0), 0);
  char head[3];
  ASSERT_EQ(zelfsRead(file, head, 3), 3);
  EXPECT_NE(zelfsSeek(file, -4, 1), 0);
  EXPECT_NE(zelfsSeek(file, -1, 0), 0);
  EXPECT_NE(zelfsSeek(file, -11, 2), 0);
  EXPECT_EQ(zelfsTell(file), 3);
  EXPECT_EQ(ReadRest(file), "3456789");
  zelfsCloseFile(file);
}

TEST(EndOfFile, SetOnlyByAReadThatHitsTheEndAndClearedBySeek) {
  DirFixture fx;
  fx.tmp().WriteFile("café.bin", kOriginal);
  OpenRecord* file = fx.Open("café.bin", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsError(file), 0);
  EXPECT_EQ(ReadCount(file, 4), "0123");
  EXPECT_EQ(zelfsError(file), 0);
  EXPECT_EQ(zelfsSeek(file, 0, 2), 0);  // standing at the end is not hitting it
  EXPECT_EQ(zelfsError(file), 0);
  EXPECT_EQ(zelfsSeek(file, 7, 0), 0);
  char buffer[16];
  EXPECT_EQ(zelfsRead(file, buffer, sizeof buffer), 3);  // a short count at the end
  EXPECT_EQ(zelfsError(file), 1);
  EXPECT_EQ(zelfsRead(file, buffer, 1), 0);
  EXPECT_EQ(zelfsError(file), 1);
  EXPECT_EQ(zelfsSeek(file, 0, 0), 0);
  EXPECT_EQ(zelfsError(file), 0);
  EXPECT_EQ(ReadCount(file, 2), "01");
  zelfsCloseFile(file);
}

// ---- Positions past 2 GiB ----------------------------------------------------

// A sparse 3 GiB file: Tell answers -1 wherever the position does not fit in
// a signed 32-bit number, instead of a wrapped one.
TEST(Position, TellAnswersMinusOnePastTwoGiB) {
  DirFixture fx;
  fx.tmp().WriteFile("énorme.bin", "");
  const std::uintmax_t size = std::uintmax_t{3} << 30;
  std::error_code error;
  std::filesystem::resize_file(zelfs_test::FsPath(fx.tmp() / "énorme.bin"), size, error);
  ASSERT_FALSE(error) << error.message();

  OpenRecord* file = fx.Open("énorme.bin", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsSeek(file, INT32_MAX, 0), 0);
  EXPECT_EQ(zelfsTell(file), INT32_MAX);  // the last position that fits
  EXPECT_EQ(zelfsSeek(file, 1, 1), 0);
  EXPECT_EQ(zelfsTell(file), -1);  // 2 GiB exactly
  EXPECT_EQ(zelfsSeek(file, 0, 2), 0);
  EXPECT_EQ(zelfsTell(file), -1);  // 3 GiB, which wraps to -1073741824 in 32 bits
  EXPECT_EQ(zelfsSeek(file, -4, 2), 0);
  char buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(zelfsRead(file, buffer, sizeof buffer), 4);  // the stream still works there
  EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
  EXPECT_EQ(zelfsTell(file), -1);
  EXPECT_EQ(zelfsSeek(file, 0, 0), 0);
  EXPECT_EQ(zelfsTell(file), 0);
  zelfsCloseFile(file);
}

// ---- Records outlive their handle --------------------------------------------

TEST(Records, AFileKeepsWorkingAfterItsHandleIsClosed) {
  TempDir tmp;
  DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
  ASSERT_NE(dir, nullptr);
  OpenRecord* file = zelfsCreateFileIndir(dir, "données/café.bin", 4);
  ASSERT_NE(file, nullptr);
  zelfsCloseDir(dir);

  EXPECT_EQ(WriteText(file, "after close"), 11);
  EXPECT_EQ(zelfsSeek(file, 6, 0), 0);
  EXPECT_EQ(ReadRest(file), "close");
  EXPECT_EQ(zelfsTell(file), 11);
  zelfsCloseFile(file);
  EXPECT_EQ(tmp.ReadFile("données/café.bin"), "after close");
}

#ifndef _WIN32
// ---- What is neither a file nor a directory ------------------------------------

// A reading open refuses only directories: a pipe (which answers how much it
// holds) and a device (which does not) open and read as the system gives
// them, through every kind of handle, while a directory is still refused.
TEST(Records, AReadingOpenTakesPipesAndDevicesAndRefusesDirectories) {
  TempDir tmp;
  tmp.MakeDir("жук");
  const std::string pipe = tmp / "tube";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A writer holds the pipe open, so opening it to read does not wait.
  const int writer = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  for (const uint32_t flags :
       {0u, uint32_t{ZELFS_MATCH_CASE_INSENSITIVE}, uint32_t{ZELFS_CONFINE_TO_ROOT}}) {
    DirHandle* dir = zelfsOpenDirEx(tmp.path().c_str(), flags);
    DirHandle* devices = zelfsOpenDirEx("/dev", flags);
    ASSERT_NE(dir, nullptr) << flags;
    ASSERT_NE(devices, nullptr) << flags;
    ASSERT_EQ(write(writer, "bonjour", 7), 7);
    OpenRecord* file = zelfsCreateFileIndir(dir, "tube", 0);
    ASSERT_NE(file, nullptr) << flags;
    char text[7];
    ASSERT_EQ(zelfsRead(file, text, 7), 7) << flags;
    EXPECT_EQ(std::string(text, 7), "bonjour") << flags;
    zelfsCloseFile(file);

    file = zelfsCreateFileIndir(devices, "null", 0);
    ASSERT_NE(file, nullptr) << flags;
    char byte;
    EXPECT_EQ(zelfsRead(file, &byte, 1), 0) << flags;
    EXPECT_TRUE(zelfsError(file)) << flags;
    zelfsCloseFile(file);

    EXPECT_EQ(zelfsCreateFileIndir(dir, "жук", 0), nullptr) << flags;
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_IS_A_DIRECTORY) << flags;
    zelfsCloseDir(devices);
    zelfsCloseDir(dir);
  }
  close(writer);
}
#endif

// ---- Opening straight from a path --------------------------------------------

TEST(CreateFile, AnExistingSystemPathOpensTheFile) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("données/café.bin", kOriginal);
  for (const std::string& path :
       {tmp / "données/café.bin", Backslashed(tmp / "données/café.bin")}) {
    OpenRecord* file = zelfsCreateFile(path.c_str(), 0);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(ReadRest(file), kOriginal);
    zelfsCloseFile(file);
  }
  // An existing file in an update mode is written in place.
  OpenRecord* file = zelfsCreateFile((tmp / "données/café.bin").c_str(), 3);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteText(file, "AB"), 2);
  zelfsCloseFile(file);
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
    OpenRecord* file = zelfsCreateFile(c.path.c_str(), 1);
    ASSERT_NE(file, nullptr) << c.path;
    EXPECT_EQ(WriteText(file, c.created), static_cast<int32_t>(c.created.size()));
    zelfsCloseFile(file);
    EXPECT_EQ(tmp.ReadFile(c.created), c.created) << c.path;
  }
  // The container form reads an existing file too.
  OpenRecord* file = zelfsCreateFile((tmp / "données:logs/жук.txt").c_str(), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadRest(file), "données/logs/жук.txt");
  zelfsCloseFile(file);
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
    EXPECT_EQ(zelfsCreateFile(c.path.c_str(), c.mode), nullptr) << c.path << " mode " << c.mode;
  }
  EXPECT_EQ(tmp.Tree(), before);
  EXPECT_EQ(tmp.ReadFile("café.bin"), kOriginal);
}

}  // namespace
