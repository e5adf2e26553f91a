// The seam's own contracts, asked directly: one level of directory made at
// a time, and a failed call recording its code where it fails. <windows.h>
// comes first on Windows: the seam's names must survive its A/W macros
// (CreateDirectory, GetFileAttributes, RemoveDirectory, ...).
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs::platform::FileFacts;
using zelfs::platform::FindEntry;
using zelfs::platform::kInvalidAttributes;
using zelfs::platform::kNoFile;
using zelfs::platform::kNoFind;
using zelfs::platform::kOpenRead;
using zelfs::platform::ThreadError;
using zelfs_test::TempDir;

TEST(Seam, MakeDirectoryCreatesExactlyOneLevel) {
  TempDir tmp;
  tmp.WriteFile("file.txt", "keep");
  tmp.MakeDir("existing");
  tmp.WriteFile("existing/inside.txt", "keep");

  EXPECT_TRUE(zelfs::platform::MakeDirectory(tmp / "жук"));
  EXPECT_TRUE(tmp.IsDir("жук"));
  EXPECT_TRUE(zelfs::platform::MakeDirectory(tmp / "slash/"));  // a trailing '/' still names it
  EXPECT_TRUE(tmp.IsDir("slash"));

  const std::vector<std::string> before = tmp.Tree();
  EXPECT_FALSE(zelfs::platform::MakeDirectory(tmp / "existing"));        // exists
  EXPECT_FALSE(zelfs::platform::MakeDirectory(tmp / "жук/"));            // exists, with '/'
  EXPECT_FALSE(zelfs::platform::MakeDirectory(tmp / "file.txt"));        // a file is there
  EXPECT_FALSE(zelfs::platform::MakeDirectory(tmp / "missing/child"));   // parent missing
  EXPECT_FALSE(zelfs::platform::MakeDirectory(tmp / "file.txt/child"));  // parent is a file
  EXPECT_FALSE(zelfs::platform::MakeDirectory(""));
  EXPECT_EQ(tmp.Tree(), before);
  EXPECT_EQ(tmp.ReadFile("existing/inside.txt"), "keep");
}

// Each failure records its code as the thread's, on both systems alike, and
// the code stays through what the system's own error goes through next; a
// call that succeeds, or a listing that ends, leaves it alone.
TEST(Seam, AFailedCallRecordsItsCodeUntilAnotherFails) {
  namespace p = zelfs::platform;
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  tmp.MakeDir("données");
  tmp.WriteFile("données/жук.txt", "x");
  tmp.MakeDir("vide");
  const std::string tooLong = tmp / std::string(300, 'n').c_str();
  const struct {
    const char* what;
    std::int32_t code;
    bool (*failed)(const TempDir&, const std::string&);
  } cases[] = {
      {"attributes of a missing path", ZELFS_ERR_NOT_FOUND,
       [](const TempDir& t, const std::string&) {
         return p::PathAttributes(t / "manquant") == kInvalidAttributes;
       }},
      {"attributes of a name too long", ZELFS_ERR_TOO_LONG,
       [](const TempDir&, const std::string& name) {
         return p::PathAttributes(name) == kInvalidAttributes;
       }},
      {"a directory that exists", ZELFS_ERR_ALREADY_EXISTS,
       [](const TempDir& t, const std::string&) { return !p::MakeDirectory(t / "données"); }},
      {"a directory in a missing one", ZELFS_ERR_NOT_FOUND,
       [](const TempDir& t, const std::string&) { return !p::MakeDirectory(t / "a/b"); }},
      {"a missing file opened", ZELFS_ERR_NOT_FOUND,
       [](const TempDir& t, const std::string&) {
         return p::OpenFileHandle(t / "manquant.txt", kOpenRead) == kNoFile;
       }},
      {"a directory opened as a file", ZELFS_ERR_IS_A_DIRECTORY,
       [](const TempDir& t, const std::string&) {
         return p::OpenFileHandle(t / "données", kOpenRead) == kNoFile;
       }},
      {"a directory with entries removed", ZELFS_ERR_NOT_EMPTY,
       [](const TempDir& t, const std::string&) {
         return !p::RemoveEmptyDirectory(nullptr, (t / "données").c_str());
       }},
      {"a file removed as a directory", ZELFS_ERR_NOT_FOUND,
       [](const TempDir& t, const std::string&) {
         return !p::RemoveEmptyDirectory(nullptr, (t / "café.txt").c_str());
       }},
      {"a directory removed as a file", ZELFS_ERR_IS_A_DIRECTORY,
       [](const TempDir& t, const std::string&) {
         return !p::RemoveFile(nullptr, (t / "vide").c_str());
       }},
      {"a rename onto a name taken", ZELFS_ERR_ALREADY_EXISTS,
       [](const TempDir& t, const std::string&) {
         return !p::RenamePath(nullptr, (t / "café.txt").c_str(), (t / "données/жук.txt").c_str(),
                               false);
       }},
      {"the facts of a missing path", ZELFS_ERR_NOT_FOUND,
       [](const TempDir& t, const std::string&) {
         FileFacts facts;
         return !p::StatPath(nullptr, (t / "manquant").c_str(), facts);
       }},
      {"a listing that matches nothing", ZELFS_ERR_NOT_FOUND,
       [](const TempDir& t, const std::string&) {
         FindEntry entry;
         return p::FindFirst((t / "données/rien*").c_str(), entry) == kNoFind;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zelfs::platform::SetThreadError(ZELFS_ERR_NOT_MOUNTED);
    ASSERT_TRUE(c.failed(tmp, tooLong));
    EXPECT_EQ(ThreadError(), c.code) << zelfsGetErrorText(ThreadError());
    // What the system says next is not what the seam recorded.
    errno = EACCES;
#ifdef _WIN32
    ::SetLastError(ERROR_ACCESS_DENIED);
#endif
    EXPECT_EQ(ThreadError(), c.code);
    // A call that succeeds leaves the code alone, and so does a listing's end.
    EXPECT_NE(p::PathAttributes(tmp / "café.txt"), kInvalidAttributes);
    FindEntry entry;
    const zelfs::platform::FindHandle find = p::FindFirst((tmp / "vide/*").c_str(), entry);
    ASSERT_NE(find, kNoFind);
    while (p::FindNext(find, entry)) {
    }
    p::FindClose(find);
    EXPECT_EQ(ThreadError(), c.code);
  }
}

}  // namespace
