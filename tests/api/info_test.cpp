// File facts: zelfsGetInfo agrees with the system's own answer (stat, or
// GetFileAttributesExW) on size, type, time and read-only for a file, a
// directory, an empty file, a 5 GiB sparse file and a read-only file; an
// open file's facts count what was written through its record; a virtual
// path's facts come through its mount; every path obeys the handle's flags.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/mounts.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

using zelfs_test::CloseNow;
using zelfs_test::FsPath;
using zelfs_test::Opened;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

// What the system says, as the library's record.
zelfsInfo SystemFacts(const std::string& path) {
  // Every field starts at -1, so a failed system call returns a record that ExpectSame cannot
  // match against a real size or type.
  zelfsInfo info{-1, -1, -1, -1};
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  const std::wstring wide = FsPath(path).wstring();
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return info;
  const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.type = directory ? ZELFS_TYPE_DIRECTORY : ZELFS_TYPE_FILE;
  // The high half is widened before the shift, because moving a 32-bit value by 32 is undefined.
  // For the 5 GiB file the high half is 1 and the low half 0x40000000. A directory counts as 0
  // whatever the system reports.
  info.size = directory ? 0 : (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const int64_t ticks = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  // A tick is 100 ns. The subtraction has to come first: a present-day tick count times 100 is
  // about 1.3e19, past the int64_t limit of about 9.2e18.
  info.modifiedNs = (ticks - 116444736000000000LL) * 100;
  info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return info;
  info.type = S_ISDIR(st.st_mode) ? ZELFS_TYPE_DIRECTORY : ZELFS_TYPE_FILE;
  // What st_size holds for a directory depends on the file system, so it is replaced by 0, as in
  // the Windows branch.
  info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Read-only means that no class of user has a write bit: 0444 & 0222 is 0 and gives 1, while
  // 0644 & 0222 is 0200 and gives 0.
  info.readOnly = (st.st_mode & 0222) == 0 ? 1 : 0;
#endif
  return info;
}

// These are EXPECT checks, so one call reports every field that differs, each labelled with the
// path in question.
void ExpectSame(const zelfsInfo& got, const zelfsInfo& want, const std::string& what) {
  EXPECT_EQ(got.size, want.size) << what;
  EXPECT_EQ(got.modifiedNs, want.modifiedNs) << what;
  EXPECT_EQ(got.type, want.type) << what;
  EXPECT_EQ(got.readOnly, want.readOnly) << what;
}

// The operand is 64-bit before the shift, since 5,368,709,120 does not fit in 32 bits. A size cut
// to its low half would read as 1 GiB.
constexpr int64_t k5GiB = int64_t{5} << 30;

TEST(FileInfo, AgreesWithTheSystem) {
  TempDir tmp;
  tmp.WriteFile("file.txt", "twelve bytes");
  tmp.WriteFile("empty.txt", "");
  tmp.MakeDir("dir/sub");
  tmp.WriteFile("locked.txt", "locked");
  // All three write bits have to go, because SystemFacts calls a file read-only only when none of
  // them is left.
  std::filesystem::permissions(FsPath(tmp / "locked.txt"),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  tmp.WriteFile("sparse.bin", "");
  // Growing the file by resizing sets its length without writing 5 GiB of data from the test.
  std::filesystem::resize_file(FsPath(tmp / "sparse.bin"), static_cast<std::uintmax_t>(k5GiB));
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  for (const char* rel : {"file.txt", "empty.txt", "dir", "dir/sub/", "locked.txt", "sparse.bin"}) {
    // The record is made afresh for each path, so a field the call leaves unwritten shows as -1
    // instead of keeping the previous path's value.
    zelfsInfo info{-1, -1, -1, -1};
    ASSERT_TRUE(zelfsGetInfo(dir.get(), rel, &info)) << rel;
    ExpectSame(info, SystemFacts(tmp / rel), rel);
  }
  // The cases themselves, so that a system answer read wrongly shows too.
  zelfsInfo info{};
  ASSERT_TRUE(zelfsGetInfo(dir.get(), "file.txt", &info));
  EXPECT_EQ(info.size, 12);
  EXPECT_EQ(info.type, ZELFS_TYPE_FILE);
  EXPECT_EQ(info.readOnly, 0);
  ASSERT_TRUE(zelfsGetInfo(dir.get(), "sparse.bin", &info));
  EXPECT_EQ(info.size, k5GiB);
  ASSERT_TRUE(zelfsGetInfo(dir.get(), "locked.txt", &info));
  EXPECT_EQ(info.readOnly, 1);
  // The empty relative path stands for the handle's own root, hence a directory of size 0.
  ASSERT_TRUE(zelfsGetInfo(dir.get(), "", &info));
  EXPECT_EQ(info.type, ZELFS_TYPE_DIRECTORY);
  EXPECT_EQ(info.size, 0);
  CloseNow(dir);
  // Windows refuses to delete a read-only file, so write permission returns before the temporary
  // directory goes out of scope.
  std::filesystem::permissions(FsPath(tmp / "locked.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// A time set to a known instant reads back as that instant, to the second
// at least (every file system here keeps that), and after 1970.
TEST(FileInfo, TimeIsNanosecondsSince1970) {
  TempDir tmp;
  tmp.WriteFile("old.txt", "x");
  // The file clock may count from another epoch than system_clock, so its value is used only to
  // set the time. The check below compares ages: now minus modifiedNs should be about one year.
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(FsPath(tmp / "old.txt"), now - std::chrono::hours(24 * 365));
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfsInfo info{};
  ASSERT_TRUE(zelfsGetInfo(dir.get(), "old.txt", &info));
  const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const int64_t yearNs = int64_t{365} * 24 * 3600 * 1000000000;
  // The margin is 60 seconds, in nanoseconds. A year is about 3.15e16 ns, beyond the integers a
  // double holds exactly, but that rounding is a few nanoseconds at most.
  EXPECT_NEAR(static_cast<double>(nowNs - info.modifiedNs), static_cast<double>(yearNs), 60e9);
}

TEST(FileInfo, FailuresLeaveTheRecordAlone) {
  TempDir tmp;
  tmp.MakeDir("root");
  tmp.MakeDir("outside");
  tmp.WriteFile("outside/secret.txt", "secret");
  tmp.WriteFile("root/Name.txt", "abc");
  zelfs::Dir confined(zelfsOpenDirEx((tmp / "root").c_str(), ZELFS_CONFINE_TO_ROOT));
  zelfs::Dir plain(zelfsOpenDir((tmp / "root").c_str()));
  zelfs::Dir anyCase(zelfsOpenDirEx((tmp / "root").c_str(), ZELFS_MATCH_CASE_INSENSITIVE));
  ASSERT_TRUE(confined);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(anyCase);
  // The rows hold borrowed pointers from the three handles above, which must stay open until the
  // loop ends.
  const struct {
    DirHandle* dir;
    const char* path;
    int32_t code;
  } kFailures[] = {
      {plain.get(), "missing.txt", ZELFS_ERR_NOT_FOUND},
      {plain.get(), "Name.txt/", ZELFS_ERR_NOT_FOUND},
      {confined.get(), "Name.txt/", ZELFS_ERR_NOT_FOUND},
      {anyCase.get(), "NAME.TXT/", ZELFS_ERR_NOT_FOUND},
      {confined.get(), "../outside/secret.txt", ZELFS_ERR_OUTSIDE_ROOT},
      {nullptr, "Name.txt", ZELFS_ERR_INVALID_ARGUMENT},
      {plain.get(), nullptr, ZELFS_ERR_INVALID_ARGUMENT},
  };
  for (const auto& row : kFailures) {
    // No call should write here, so the sevens must survive; 7 is also unlike the -1 and 0 used as
    // starting values elsewhere.
    zelfsInfo info{7, 7, 7, 7};
    EXPECT_FALSE(zelfsGetInfo(row.dir, row.path, &info)) << (row.path ? row.path : "null");
    // The error is read straight after the refused call, before another library call is made.
    EXPECT_EQ(zelfsGetLastError(), row.code) << (row.path ? row.path : "null");
    EXPECT_EQ(info.size, 7);
    EXPECT_EQ(info.type, 7);
  }
  EXPECT_FALSE(zelfsGetInfo(plain.get(), "Name.txt", nullptr));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  // Confinement lets what is inside through; without regard to case, the
  // existing variant answers.
  zelfsInfo info{};
  EXPECT_TRUE(zelfsGetInfo(confined.get(), "Name.txt", &info));
  EXPECT_EQ(info.size, 3);
  // Cleared so that the 3 expected below must come from the second call, not remain from the
  // first.
  info = {};
  EXPECT_TRUE(zelfsGetInfo(anyCase.get(), "NAME.TXT", &info));
  EXPECT_EQ(info.size, 3);
}

// An open file's size counts what was written through the record, buffered
// or not; a listing record has no facts.
TEST(FileInfo, OpenFileCountsWhatWasWritten) {
  TempDir tmp;
  tmp.WriteFile("grow.txt", "1234");
  zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs::File file(zelfsCreateFileIndir(dir.get(), "grow.txt", 2));  // ab
  ASSERT_TRUE(file);
  zelfsInfo info{};
  ASSERT_TRUE(zelfsGetFileInfo(file.get(), &info));
  EXPECT_EQ(info.size, 4);
  // No flush or close comes between this write and the next query, so the 9 expected is the
  // original 4 bytes plus these 5.
  ASSERT_EQ(zelfsWrite(file.get(), "56789", 5), 5);
  ASSERT_TRUE(zelfsGetFileInfo(file.get(), &info));
  EXPECT_EQ(info.size, 9);
  EXPECT_EQ(info.type, ZELFS_TYPE_FILE);
  CloseNow(file);

  // Read after facts: the read position is kept.
  zelfs::File reading(zelfsCreateFileIndir(dir.get(), "grow.txt", 0));
  ASSERT_TRUE(reading);
  char buffer[4] = {};
  ASSERT_EQ(zelfsRead(reading.get(), buffer, 2), 2);
  // Asking between two reads would expose a size found by moving the file position: the next read
  // must still give "34", the third and fourth bytes of "123456789".
  ASSERT_TRUE(zelfsGetFileInfo(reading.get(), &info));
  EXPECT_EQ(info.size, 9);
  ASSERT_EQ(zelfsRead(reading.get(), buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "34");
  CloseNow(reading);

  zelfs::Listing listing(zelfsCreateEnumIndir(dir.get(), ""));
  ASSERT_TRUE(listing);
  // Files and listings share one record type, so the compiler accepts this call and the refusal
  // has to come at run time.
  EXPECT_FALSE(zelfsGetFileInfo(listing.get(), &info));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  CloseNow(listing);
  EXPECT_FALSE(zelfsGetFileInfo(nullptr, &info));
}

TEST(FileInfo, VirtualPathsThroughTheirMount) {
  TempDir tmp;
  tmp.WriteFile("save.dat", "0123456789");
  const std::string name = UniqueName("faits");
  // Declared after tmp, so it is destroyed first, while the directory it refers to still exists.
  const zelfs_test::Mounted mount(name, tmp.path());
  zelfsInfo info{};
  ASSERT_TRUE(zelFSGetInfo((name + "save.dat").c_str(), &info));
  EXPECT_EQ(info.size, 10);
  ExpectSame(info, SystemFacts(tmp / "save.dat"), "save.dat");
  // A missing file under a live mount and a name with no mount are told apart by their error
  // codes.
  EXPECT_FALSE(zelFSGetInfo((name + "missing").c_str(), &info));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
  EXPECT_FALSE(zelFSGetInfo("pas-monté:save.dat", &info));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
  EXPECT_FALSE(zelFSGetInfo(nullptr, &info));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
}

}  // namespace
