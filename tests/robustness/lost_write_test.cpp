// No write lost in silence: on a full disk the bytes sit in the C stream's
// buffer and the write reports them all; the flush and the checked close say
// that they never reached the disk.
//
// The full disk is a 64 KiB tmpfs that the test set-up mounts (as root) and
// names in ZELFS_TEST_FULL_DISK; Wine sees it as a directory under Z:.
// Natively /dev/full, which refuses every write, serves as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::TempDir;
using zelfs_test::UniqueName;

constexpr char kNine[] = "123456789";

// The mounted full-disk directory, or "" with the reason in why.
std::string FullDisk(std::string& why) {
  const char* dir = std::getenv("ZELFS_TEST_FULL_DISK");
  if (!dir || !*dir) {
    why = "ZELFS_TEST_FULL_DISK is not set (the CTest set-up sets it)";
    return "";
  }
  std::error_code error;
  if (!std::filesystem::exists(zelfs_test::FsPath(std::string(dir) + "/.mounted"), error)) {
    why = std::string("no tmpfs is mounted on ") + dir + " (mounting one needs root)";
    return "";
  }
  return dir;
}

// A loss is remembered until the close: whichever flush fails first (one
// inside a seek, a turn from writing to reading, an explicit flush), every
// later flush and the checked close say false with the code. rel names a
// file under dir that takes no more data.
void ExpectLossRemembered(DirHandle* dir, const char* rel) {
  for (char where : {'s', 'r', 'f'}) {
    SCOPED_TRACE(std::string("the first flush fails in ") + (where == 's'   ? "a seek"
                                                             : where == 'r' ? "a read"
                                                                            : "a flush"));
    OpenRecord* file = zelfsCreateFileIndir(dir, rel, 4);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zelfsWrite(file, kNine, 9), 9);  // only buffered
    char byte;
    if (where == 's') zelfsSeek(file, 0, 0);
    if (where == 'r') zelfsRead(file, &byte, 1);
    if (where == 'f') {
      EXPECT_FALSE(zelfsFlushFile(file));
    }
    for (int i = 0; i < 2; ++i) {
      zelfsOpenDir(nullptr);
      EXPECT_FALSE(zelfsFlushFile(file));
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
    }
    zelfsOpenDir(nullptr);
    EXPECT_FALSE(zelfsCloseFileChecked(file));
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
  }
}

// Fills the disk under dir through the library until nothing more goes in.
void Fill(DirHandle* dir) {
  OpenRecord* fill = zelfsCreateFileIndir(dir, "remplissage.bin", 1);
  ASSERT_NE(fill, nullptr);
  const std::vector<char> block(4096, 'f');
  for (int i = 0; i < 64; ++i) {
    if (zelfsWrite(fill, block.data(), 4096) < 4096 || !zelfsFlushFile(fill)) break;
  }
  zelfsCloseFile(fill);
}

TEST(LostWrites, AFullDiskShowsAtFlushAndAtCheckedClose) {
  std::string why;
  const std::string disk = FullDisk(why);
  if (disk.empty()) GTEST_SKIP() << why;
  DirHandle* dir = zelfsOpenDir(disk.c_str());
  ASSERT_NE(dir, nullptr);
  Fill(dir);

  // A flush reports the loss, and the checked close reports it again.
  OpenRecord* saved = zelfsCreateFileIndir(dir, "sauvegarde.txt", 1);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(zelfsWrite(saved, kNine, 9), 9);  // only buffered
  EXPECT_FALSE(zelfsFlushFile(saved));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
  zelfsOpenDir(nullptr);
  EXPECT_FALSE(zelfsCloseFileChecked(saved));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);

  // With no flush, the checked close finds the loss itself.
  OpenRecord* unflushed = zelfsCreateFileIndir(dir, "sans-vidage.txt", 4);
  ASSERT_NE(unflushed, nullptr);
  EXPECT_EQ(zelfsWrite(unflushed, kNine, 9), 9);
  EXPECT_FALSE(zelfsCloseFileChecked(unflushed));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);

  ExpectLossRemembered(dir, "souvenir.txt");

  // Stubs, the same.
  const std::string name = UniqueName("plein");
  zelFSMountPath(name.c_str(), disk.c_str());
  for (bool flushFirst : {true, false}) {
    StreamStub* stub = zelFSCreateStub((name + "talon.txt").c_str(), 1);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->write(stub->stream, kNine, 9), 9);
    if (flushFirst) {
      EXPECT_FALSE(zelFSFlushStub(stub));
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
      zelfsOpenDir(nullptr);
    }
    EXPECT_FALSE(zelFSDeleteStubChecked(stub));
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
  }
  zelFSUnmountPath(name.c_str());
  zelfsCloseDir(dir);

  // Leave the disk empty for the next run.
  for (const char* rel :
       {"remplissage.bin", "sauvegarde.txt", "sans-vidage.txt", "talon.txt", "souvenir.txt"}) {
    std::error_code error;
    std::filesystem::remove(zelfs_test::FsPath(disk + "/" + rel), error);
  }
}

TEST(LostWrites, DevFullShowsAtFlushAndAtCheckedClose) {
#ifndef __linux__
  GTEST_SKIP() << "needs /dev/full, a Linux device that is always full";
#else
  std::error_code error;
  if (!std::filesystem::exists("/dev/full", error)) GTEST_SKIP() << "this system has no /dev/full";
  DirHandle* dev = zelfsOpenDir("/dev");
  ASSERT_NE(dev, nullptr);
  OpenRecord* file = zelfsCreateFileIndir(dev, "full", 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsWrite(file, kNine, 9), 9);
  EXPECT_FALSE(zelfsFlushFile(file));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
  EXPECT_FALSE(zelfsCloseFileChecked(file));
  ExpectLossRemembered(dev, "full");
  zelfsCloseDir(dev);

  // A write larger than the buffer fails at once, with the code.
  zelFSMountPath("lost-full:", "/dev");
  StreamStub* stub = zelFSCreateStub("lost-full:full", 1);
  zelFSUnmountPath("lost-full:");
  ASSERT_NE(stub, nullptr);
  const std::vector<char> block(1 << 20, 'z');
  zelfsOpenDir(nullptr);
  EXPECT_LT(stub->write(stub->stream, block.data(), static_cast<int32_t>(block.size())),
            static_cast<int32_t>(block.size()));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
  EXPECT_FALSE(zelFSDeleteStubChecked(stub));
#endif
}

// On a disk with room, the same calls say everything was kept.
TEST(LostWrites, NothingLostMeansTrue) {
  TempDir tmp;
  DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
  ASSERT_NE(dir, nullptr);
  OpenRecord* file = zelfsCreateFileIndir(dir, "café.txt", 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsWrite(file, kNine, 9), 9);
  EXPECT_TRUE(zelfsFlushFile(file));
  EXPECT_EQ(zelfsWrite(file, kNine, 9), 9);
  EXPECT_TRUE(zelfsCloseFileChecked(file));
  EXPECT_EQ(tmp.ReadFile("café.txt"), std::string(kNine) + kNine);

  OpenRecord* reading = zelfsCreateFileIndir(dir, "café.txt", 0);
  ASSERT_NE(reading, nullptr);
  EXPECT_TRUE(zelfsFlushFile(reading));  // nothing to hand over
  EXPECT_TRUE(zelfsCloseFileChecked(reading));
  OpenRecord* listing = zelfsCreateEnumIndir(dir, "");
  ASSERT_NE(listing, nullptr);
  EXPECT_TRUE(zelfsCloseFileChecked(listing));  // a listing loses nothing

  const std::string name = UniqueName("place");
  zelFSMountPath(name.c_str(), tmp.path().c_str());
  StreamStub* stub = zelFSCreateStub((name + "talon.txt").c_str(), 1);
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(stub->write(stub->stream, kNine, 9), 9);
  EXPECT_TRUE(zelFSFlushStub(stub));
  EXPECT_TRUE(zelFSDeleteStubChecked(stub));
  EXPECT_EQ(tmp.ReadFile("talon.txt"), kNine);
  zelFSUnmountPath(name.c_str());
  zelfsCloseDir(dir);
}

}  // namespace
