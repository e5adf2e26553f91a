// What a stub over a stream calls for read and write: the entries the stream
// hands out, its own or the interface's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "backend/dir_file_system.h"
#include "error/error.h"
#include "support/test_support.h"

namespace {

using zelfs_test::TempDir;

// A stream of another kind than the directory back-end's, with no entries of
// its own: it counts what reaches its Read and Write.
class CountingStream final : public zelfs::FileStream {
 public:
  std::int32_t Read(void* buffer, std::int32_t count) noexcept override {
    ++reads;
    std::memset(buffer, 'r', static_cast<std::size_t>(count));
    return count;
  }
  std::int32_t Write(const void*, std::int32_t count) noexcept override {
    ++writes;
    return count - 1;
  }
  std::int32_t Tell() noexcept override { return 0; }
  std::int32_t Seek(std::int32_t, std::int32_t) noexcept override { return 0; }
  std::int32_t Eof() noexcept override { return 0; }
  bool Resize(std::int32_t) noexcept override { return false; }
  bool GetInfo(zelfsInfo&) noexcept override { return false; }
  bool Flush() noexcept override { return true; }
  bool Close() noexcept override { return true; }

  int reads = 0;
  int writes = 0;
};

// The entries with a null stream: 0, and the code says why.
void ExpectNullStreamRefused(const zelfs::StubEntries& entries) {
  char buffer[4] = {};
  zelfs::SetError(ZELFS_OK);
  EXPECT_EQ(entries.read(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(zelfs::platform::ThreadError(), ZELFS_ERR_INVALID_ARGUMENT);
  zelfs::SetError(ZELFS_OK);
  EXPECT_EQ(entries.write(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(zelfs::platform::ThreadError(), ZELFS_ERR_INVALID_ARGUMENT);
}

TEST(StubEntries, AStreamWithoutItsOwnIsReachedThroughItsReadAndWrite) {
  CountingStream stream;
  zelfs::FileStream* held = &stream;  // what a stub holds
  const zelfs::StubEntries entries = held->stubEntries();
  char buffer[4] = {};
  EXPECT_EQ(entries.read(held, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "rrrr");
  EXPECT_EQ(entries.write(held, "abc", 3), 2);  // the stream's own answer
  EXPECT_EQ(stream.reads, 1);
  EXPECT_EQ(stream.writes, 1);
  ExpectNullStreamRefused(entries);
}

TEST(StubEntries, TheDirectoryBackEndsStreamGivesItsOwn) {
  TempDir tmp;
  tmp.WriteFile("café.bin", "0123456789abcdef-and-more");
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(tmp.path().c_str());
  ASSERT_NE(fs, nullptr);
  std::unique_ptr<zelfs::FileStream> file = zelfs::OpenBackEndFile(fs.get(), "café.bin", 3);
  ASSERT_NE(file, nullptr);

  const zelfs::StubEntries entries = file->stubEntries();
  // Not the interface's: those would cost a second call on every read.
  const zelfs::StubEntries generic = file->FileStream::stubEntries();
  EXPECT_NE(entries.read, generic.read);
  EXPECT_NE(entries.write, generic.write);

  void* held = file.get();
  char buffer[16] = {};
  EXPECT_EQ(entries.read(held, buffer, sizeof buffer), 16);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "0123456789abcdef");
  EXPECT_EQ(entries.write(held, "WXYZ", 4), 4);
  ExpectNullStreamRefused(entries);
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(tmp.ReadFile("café.bin"), "0123456789abcdefWXYZ-more");
}

}  // namespace
