// The operations directory back-ends refuse: deleting a file or a
// directory, renaming, copying and moving files, the transaction pair, and
// resizing a stream. One row per export; each is called with every argument
// it takes from the lists below (real entries written relative to the
// handle's root and as system paths, odd texts, every flag and size), twice
// each, and must answer false with ZELFS_ERR_NOT_SUPPORTED every time. The
// fixture's tear-down then finds the disk as it was, names and bytes. (Null
// handles, paths and records are the bad-input test's.)
//
// The fixture is a fresh tree:
//   café.txt             "contents"
//   données/жук/a.bin    "abc"
// with a directory handle on its root.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/modes.h"
#include "support/test_support.h"
#include "zelfs.h"
#include "zelfs.hpp"

namespace {

using zelfs_test::TempDir;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

/// What one call is given.
struct Args {
  DirHandle* dir = nullptr;
  OpenRecord* record = nullptr;
  const char* path = nullptr;
  const char* other = nullptr;
  int32_t number = 0;  // the flags, or the size
};

enum class Takes { kHandle, kPath, kTwoPaths, kTwoPathsAndFlags, kRecordAndSize };

struct Refused {
  const char* name;
  Takes takes;
  zelfsBool (*call)(const Args&);
};

void PrintTo(const Refused& row, std::ostream* out) { *out << row.name; }

const Refused kRefused[] = {
    {"DeleteFile", Takes::kPath, [](const Args& a) { return zelfsDeleteFile(a.dir, a.path); }},
    {"DeleteDirectory", Takes::kPath,
     [](const Args& a) { return zelfsDeleteDirectory(a.dir, a.path); }},
    {"RenameFile", Takes::kTwoPaths,
     [](const Args& a) { return zelfsRenameFile(a.dir, a.path, a.other); }},
    {"CopyFile", Takes::kTwoPathsAndFlags,
     [](const Args& a) { return zelfsCopyFile(a.dir, a.path, a.other, a.number); }},
    {"MoveFile", Takes::kTwoPathsAndFlags,
     [](const Args& a) { return zelfsMoveFile(a.dir, a.path, a.other, a.number); }},
    {"BeginTrans", Takes::kHandle, [](const Args& a) { return zelfsBeginTrans(a.dir); }},
    {"CommitTrans", Takes::kHandle, [](const Args& a) { return zelfsCommitTrans(a.dir); }},
    {"Resize", Takes::kRecordAndSize,
     [](const Args& a) { return zelfsResize(a.record, a.number); }},
};

class RefusedOperations : public ::testing::TestWithParam<Refused> {
 protected:
  void SetUp() override {
    tmp_.WriteFile("café.txt", "contents");
    tmp_.MakeDir("données/жук");
    tmp_.WriteFile("données/жук/a.bin", "abc");
    before_ = tmp_.Contents();
    dir_ = zelfsOpenDir(tmp_.path().c_str());
    ASSERT_NE(dir_, nullptr);

    // Every path both ways, relative to the root and as a system path, so
    // that joining either way would have found something to change; then
    // texts that name nothing.
    for (const char* rel : {"café.txt", "données", "données/жук/", "données/жук/a.bin"}) {
      paths_.emplace_back(rel, rel);
      paths_.emplace_back(std::string("absolute ") + rel, tmp_ / rel);
    }
    std::string longName;
    for (int i = 0; i < 32 * 1024; ++i) longName += "\xC3\xA9";  // 64 KiB, one component
    paths_.emplace_back("empty", "");
    paths_.emplace_back("ill-formed", "\xFF\xFE\xC0\xAF\xED\xA0\x80x");
    paths_.emplace_back("64 KiB", tmp_ / longName);
    // Targets: every path above, and names that are not there yet.
    targets_ = paths_;
    for (const char* rel : {"données/renamed.txt", "renamed.txt", "copy.txt", "b"}) {
      targets_.emplace_back(rel, rel);
      targets_.emplace_back(std::string("absolute ") + rel, tmp_ / rel);
    }
  }

  void TearDown() override {
    zelfsCloseDir(dir_);
    EXPECT_EQ(tmp_.Contents(), before_);
  }

  /// Calls the row with args twice; both times it must refuse.
  void ExpectRefused(const Args& args, const std::string& what) {
    for (int round = 0; round < 2; ++round) {
      zelfsOpenDir(nullptr);  // leaves a code other than the one expected
      EXPECT_EQ(GetParam().call(args), 0) << what;
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_SUPPORTED) << what;
    }
  }

  TempDir tmp_;
  std::map<std::string, std::string> before_;
  DirHandle* dir_ = nullptr;
  std::vector<std::pair<std::string, std::string>> paths_;    // label, text
  std::vector<std::pair<std::string, std::string>> targets_;  // label, text
};

TEST_P(RefusedOperations, AnswerFalseNotSupportedAndLeaveTheDiskAsItWas) {
  Args args;
  args.dir = dir_;
  switch (GetParam().takes) {
    case Takes::kHandle:
      ExpectRefused(args, "the handle");
      break;
    case Takes::kPath:
      for (const auto& [label, path] : paths_) {
        args.path = path.c_str();
        ExpectRefused(args, label);
      }
      break;
    case Takes::kTwoPaths:
    case Takes::kTwoPathsAndFlags: {
      const bool withFlags = GetParam().takes == Takes::kTwoPathsAndFlags;
      for (const auto& [label, path] : paths_) {
        for (const auto& [otherLabel, other] : targets_) {
          for (int32_t flags : {0, 1, -1}) {
            if (!withFlags && flags != 0) continue;
            args.path = path.c_str();
            args.other = other.c_str();
            args.number = flags;
            ExpectRefused(args, label + " -> " + otherLabel + ", flags " + std::to_string(flags));
          }
        }
      }
      break;
    }
    case Takes::kRecordAndSize:
      // A record in every mode that keeps an existing file as it is.
      for (const zelfs_test::ModeRow& row : zelfs_test::kModeTable) {
        if (row.truncates) continue;
        for (const char* rel : {"café.txt", "données/жук/a.bin"}) {
          const zelfs::File record(zelfsCreateFileIndir(dir_, rel, row.mode));
          ASSERT_TRUE(record) << row.text << " " << rel;
          args.record = record.get();
          for (int32_t size : {0, 1, 3, 5, 8, 10, 100, -1, kMax, kMin}) {
            args.number = size;
            ExpectRefused(args,
                          std::string(row.text) + " " + rel + ", size " + std::to_string(size));
          }
        }
      }
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(DirectoryBackEnds, RefusedOperations, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
