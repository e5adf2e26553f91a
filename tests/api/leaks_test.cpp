// Opening, failing to open and closing many records leaves the process with
// the descriptors it had before. On Linux the count is the entries of
// /proc/self/fd; on Windows it is the process's entries in the system handle
// table, which holds the C runtime's files and the listings' find handles
// alike. (Memory is the sanitizer build's leak checker's to watch.)
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "support/descriptors.h"
#include "support/modes.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::CloseNow;
using zelfs_test::OpenDescriptorCount;
using zelfs_test::Opened;
using zelfs_test::TempDir;

// The counter itself must see a descriptor come and go, or the test below
// proves nothing.
TEST(Leaks, TheCounterSeesAnOpenFile) {
  TempDir tmp;
  tmp.WriteFile("café.bin", "x");
  const long before = OpenDescriptorCount();
  ASSERT_GT(before, 0);
  zelfs::File file(zelfsCreateFile((tmp / "café.bin").c_str(), 0));
  ASSERT_TRUE(file);
  EXPECT_EQ(OpenDescriptorCount(), before + 1);
  CloseNow(file);
  EXPECT_EQ(OpenDescriptorCount(), before);

  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), ""));
  ASSERT_TRUE(listing);
  ASSERT_EQ(zelfsMoveNext(listing.get()), 1);  // a listing is open from the first step
  EXPECT_GT(OpenDescriptorCount(), before);
  CloseNow(listing);
  CloseNow(dir);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// More rounds than the Windows C runtime has stream slots (512), so a leaked
// stream would also make later opens fail.
TEST(Leaks, ManyRecordsOpenedFailedAndClosedLeaveNoDescriptor) {
  TempDir tmp;
  tmp.MakeDir("données/жук");
  tmp.WriteFile("données/café.bin", "0123456789");
  tmp.WriteFile("données/жук/a.txt", "a");
  const std::string file = tmp / "données/café.bin";
  const std::string container = tmp / "données:";
  // Round -1 is not counted: what the runtime and the test framework set up
  // once on first use (under Wine, a thread handle for the trace below) is
  // not the library's.
  long before = -1;
  for (int round = -1; round < 600 && !HasFailure(); ++round) {
    if (round == 0) before = OpenDescriptorCount();
    SCOPED_TRACE("round " + std::to_string(round));
    zelfs::Dir dir(zelfsOpenDir((tmp / "données").c_str()));
    ASSERT_TRUE(dir);
    // Opens that succeed, in several modes and both ways.
    OpenRecord* records[] = {
        zelfsCreateFileIndir(dir.get(), "café.bin", 0),
        zelfsCreateFileIndir(dir.get(), "жук/new.bin", 5),
        zelfsCreateFile(file.c_str(), 3),
        zelfsCreateFile((container + "жук/a.txt").c_str(), 0),
        zelfsCreateEnumIndir(dir.get(), ""),
        zelfsCreateEnumIndir(dir.get(), "жук/"),
        zelfsCreateEnum((container + "жук/").c_str()),
        zelfsCreateEnum((tmp / "données/").c_str()),
    };
    for (std::size_t i = 0; i < std::size(records); ++i) {
      EXPECT_NE(records[i], nullptr) << "record " << i;
    }
    char byte;
    EXPECT_EQ(zelfsRead(records[0], &byte, 1), 1);
    EXPECT_EQ(zelfsWrite(records[1], "z", 1), 1);
    // A listing walked to its end (its listing stays open until the record
    // goes), one part-way, one reset after a step, one never stepped.
    while (zelfsMoveNext(records[4])) {
    }
    EXPECT_EQ(zelfsMoveNext(records[5]), 1);
    EXPECT_EQ(zelfsMoveNext(records[6]), 1);
    zelfsReset(records[6]);

    // Opens that fail, each at a different step.
    OpenRecord* refused[] = {
        zelfsCreateFileIndir(dir.get(), "missing.bin", 0),  // first open fails, read mode
        zelfsCreateFileIndir(dir.get(), "жук", 1),          // a directory: both opens fail
        zelfsCreateFileIndir(dir.get(), "missing/x.bin",
                             8),                        // "rb" through the mask: makes nothing
        zelfsCreateFileIndir(dir.get(), "made/x/", 1),  // parents made, second open fails
        zelfsCreateFileIndir(dir.get(), "café.bin",
                             zelfs_test::kSelectsNothing[0]),  // no such mode
        zelfsCreateFile((container + "missing.bin").c_str(), 0),
        zelfsCreateFile((tmp / "missing:x.bin").c_str(), 1),
        zelfsCreateEnumIndir(dir.get(), "absent/"),
        zelfsCreateEnum((container + "café.bin").c_str()),
        zelfsCreateEnum((tmp / "missing/").c_str()),
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
      EXPECT_EQ(refused[i], nullptr) << "refused " << i;
      zelfsCloseFile(refused[i]);
    }
    EXPECT_FALSE(Opened(zelfsOpenDir(file.c_str())));

    // Half the rounds close the handle before its records.
    if (round % 2 == 0) CloseNow(dir);
    for (OpenRecord* record : records) zelfsCloseFile(record);
    if (round % 2 != 0) CloseNow(dir);
  }
  ASSERT_GT(before, 0);
  EXPECT_EQ(OpenDescriptorCount(), before);

  // Nothing is held open inside the tree: it can be removed whole.
  std::error_code error;
  std::filesystem::remove_all(zelfs_test::FsPath(tmp / "données"), error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(tmp.Exists("données"));
}

}  // namespace
