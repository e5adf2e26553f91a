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

// A file record or a stub, driven the same way.
struct Target {
  OpenRecord* record = nullptr;
  StreamStub* stub = nullptr;

  bool opened() const { return record || stub; }
  int32_t Write(const void* bytes, int32_t count) {
    return record ? zelfsWrite(record, bytes, count) : stub->write(stub->stream, bytes, count);
  }
  int32_t Read(void* bytes, int32_t count) {
    return record ? zelfsRead(record, bytes, count) : stub->read(stub->stream, bytes, count);
  }
  int32_t Seek(int32_t offset, int32_t origin) {
    return record ? zelfsSeek(record, offset, origin) : stub->seek(stub->stream, offset, origin);
  }
  int32_t Tell() { return record ? zelfsTell(record) : stub->tell(stub->stream); }
  bool Flush() { return record ? zelfsFlushFile(record) != 0 : zelFSFlushStub(stub) != 0; }
  bool CloseChecked() {
    return record ? zelfsCloseFileChecked(record) != 0 : zelFSDeleteStubChecked(stub) != 0;
  }
};

// Leaves a code that no step here sets, so a check sees the code its own
// call set.
void PrimeCode() {
  zelFSUnmountPath("jamais-monté:");
  ASSERT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
}

// What the host does once the bytes it wrote sit in the buffer of a stream
// on a full disk. A step that hands them over fails with the code; every
// flush after it, and the checked close, still say they were lost.
struct AfterWrite {
  const char* what;
  int32_t mode;
  int32_t written;  // bytes written first (4 MiB: more than any buffer holds)
  // The step; true when it must itself fail with the code.
  bool (*step)(Target&);
};

constexpr int32_t kLarge = 4 << 20;

bool ReadSome(Target& target) {
  char buffer[10];
  return target.Read(buffer, sizeof buffer) == 0;
}

const AfterWrite kAfterWrite[] = {
    {"flush", 1, 10, [](Target& t) { return !t.Flush(); }},
    {"seek to the start", 1, 10, [](Target& t) { return t.Seek(0, 0) != 0; }},
    {"seek to the end", 4, 10, [](Target& t) { return t.Seek(0, 2) != 0; }},
    {"seek from here", 3, 10, [](Target& t) { return t.Seek(-2, 1) != 0; }},
    {"seek, appending", 2, 10, [](Target& t) { return t.Seek(0, 0) != 0; }},
    {"tell", 1, 10, [](Target& t) { return t.Tell() < 0; }},
    {"read (the switch to reading)", 4, 10, ReadSome},
    {"read 10 after 100 written", 4, 100, ReadSome},
    {"read, updating", 3, 10, ReadSome},
    {"read, appending", 5, 10, ReadSome},
    {"nothing: the checked close finds it", 1, 10, nullptr},
    {"a write larger than the buffer", 1, kLarge, nullptr},
};

// Runs every row through a file record and a stub. name gives the file a
// row writes (always the same on a device); mount is a mount of dir's root.
template <typename Name>
void ExpectEveryLossReported(DirHandle* dir, const std::string& mount, Name name) {
  const std::vector<char> bytes(kLarge, 'p');
  int row = 0;
  for (const AfterWrite& after : kAfterWrite) {
    for (bool stub : {false, true}) {
      SCOPED_TRACE(std::string(after.what) + (stub ? ", stub" : ", file record"));
      const std::string rel = name(row++);
      if (after.mode == 3) zelfsCloseFile(zelfsCreateFileIndir(dir, rel.c_str(), 1));
      Target target;
      if (stub)
        target.stub = zelFSCreateStub((mount + rel).c_str(), after.mode);
      else
        target.record = zelfsCreateFileIndir(dir, rel.c_str(), after.mode);
      ASSERT_TRUE(target.opened());
      PrimeCode();
      const int32_t wrote = target.Write(bytes.data(), after.written);
      if (after.written == kLarge) {
        EXPECT_LT(wrote, kLarge);  // a partial write says so at once
        EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
      } else {
        EXPECT_EQ(wrote, after.written);  // only buffered
      }
      if (after.step) {
        PrimeCode();
        const bool failed = after.step(target);
        if (failed) {
          EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
        }
        PrimeCode();
        EXPECT_FALSE(target.Flush());
        EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
        PrimeCode();
        EXPECT_FALSE(target.Flush()) << "a later flush forgot the loss";
        EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
      }
      PrimeCode();
      EXPECT_FALSE(target.CloseChecked());
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
    }
  }
}

// The steps that must fail themselves, do: the table's rows say which.
TEST(LostWrites, EveryPathOnAFullDiskReportsTheLossUntilTheClose) {
  std::string why;
  const std::string disk = FullDisk(why);
  if (disk.empty()) GTEST_SKIP() << why;
  DirHandle* dir = zelfsOpenDir(disk.c_str());
  ASSERT_NE(dir, nullptr);
  Fill(dir);
  const std::string mount = UniqueName("plein");
  zelFSMountPath(mount.c_str(), disk.c_str());
  std::vector<std::string> made;
  ExpectEveryLossReported(dir, mount, [&made](int row) {
    made.push_back("sauvegarde-" + std::to_string(row) + ".txt");
    return made.back();
  });

  // After a loss a short read at the end of the (empty) file is no failure,
  // whatever the failed write left behind.
  OpenRecord* file = zelfsCreateFileIndir(dir, "après.txt", 4);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsWrite(file, kNine, 9), 9);
  EXPECT_FALSE(zelfsFlushFile(file));
  ASSERT_EQ(zelfsSeek(file, 0, 0), 0);
  PrimeCode();
  char buffer[4];
  EXPECT_EQ(zelfsRead(file, buffer, 4), 0);
  EXPECT_TRUE(zelfsError(file));
  EXPECT_EQ(zelfsRead(file, buffer, 4), 0);
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED) << "a short read at the end set a code";
  EXPECT_FALSE(zelfsCloseFileChecked(file));
  made.push_back("après.txt");

  zelFSUnmountPath(mount.c_str());
  zelfsCloseDir(dir);
  // Leave the disk empty for the next run.
  made.push_back("remplissage.bin");
  for (const std::string& rel : made) {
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
  {
    zelfs_test::Mounted mount("lost-dev:", "/dev");
    ExpectEveryLossReported(dev, mount.name(), [](int) { return std::string("full"); });
  }
  OpenRecord* file = zelfsCreateFileIndir(dev, "full", 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zelfsWrite(file, kNine, 9), 9);
  EXPECT_FALSE(zelfsFlushFile(file));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NO_SPACE);
  EXPECT_FALSE(zelfsCloseFileChecked(file));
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
