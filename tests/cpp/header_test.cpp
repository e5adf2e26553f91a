// The C++ header, include/zelfs.hpp, with the shared library: owners that
// release once and hand over when moved, the checked close, listings walked
// by range-for, the one-call translation, and failures carrying their code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/descriptors.h"
#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.hpp"

namespace {

using zelfs::Mode;
using zelfs_test::OpenDescriptorCount;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

zelfs::Dir OpenDir(const TempDir& tmp) {
  auto dir = zelfs::Dir::Open(tmp.path());
  EXPECT_TRUE(dir) << zelfs::ErrorText(dir.error());
  return *std::move(dir);
}

TEST(Owners, MovingHandsTheHandleOverAndLeavesTheSourceEmpty) {
  TempDir tmp;
  zelfs::Dir dir = OpenDir(tmp);
  ASSERT_TRUE(dir);
  zelfs::File a = *dir.OpenFile("café.txt", Mode::kWrite);
  ASSERT_TRUE(a);
  OpenRecord* record = a.get();

  zelfs::File b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), record);
  b = std::move(b);  // a self-move keeps the file
  EXPECT_EQ(b.get(), record);
  EXPECT_EQ(b.Write("un"), 2);

  zelfs::Dir other(std::move(dir));
  EXPECT_FALSE(dir);
  EXPECT_EQ(other.OpenFile("jamais.txt", Mode::kRead).error(), ZELFS_ERR_NOT_FOUND);
  {
    zelfs::File c = std::move(b);
    EXPECT_FALSE(b);
  }  // c closed the file: its bytes are on disk
  EXPECT_EQ(tmp.ReadFile("café.txt"), "un");
}

// Assigning over an owner releases what it held, once; destruction releases
// the rest; release() gives the handle up for the host to release.
TEST(Owners, EachHandleIsReleasedOnceWhenItsOwnerLetsGo) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("données/a.txt", "a");
  zelfs::Dir dir = OpenDir(tmp);
  { auto warmUp = dir.OpenFile("données/a.txt", Mode::kRead); }
  const long before = OpenDescriptorCount();
  ASSERT_GT(before, 0);
  {
    zelfs::File first = *dir.OpenFile("premier.txt", Mode::kWrite);
    zelfs::File second = *dir.OpenFile("second.txt", Mode::kWrite);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.Write("1"), 1);
    EXPECT_EQ(second.Write("2"), 1);
    EXPECT_EQ(OpenDescriptorCount(), before + 2);
    first = std::move(second);  // premier.txt is closed now, second.txt moves in
    EXPECT_EQ(tmp.ReadFile("premier.txt"), "1");
    EXPECT_EQ(OpenDescriptorCount(), before + 1);

    zelfs::Listing listing = *dir.List("données/");
    ASSERT_NE(listing.begin(), listing.end());  // a listing holds its handle from the first step
    EXPECT_GT(OpenDescriptorCount(), before + 1);
  }
  EXPECT_EQ(tmp.ReadFile("second.txt"), "2");
  EXPECT_EQ(OpenDescriptorCount(), before);

  zelfs::File owner = *dir.OpenFile("libéré.txt", Mode::kWrite);
  OpenRecord* record = owner.release();
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(owner);
  { zelfs::File gone = std::move(owner); }  // an empty owner releases nothing
  EXPECT_EQ(zelfsWrite(record, "ok", 2), 2);
  EXPECT_TRUE(zelfsCloseFileChecked(record));
  EXPECT_EQ(tmp.ReadFile("libéré.txt"), "ok");
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// Close() is the checked close: the owner is empty after it, and it fails
// with the code when something written was lost (here, writes to a file open
// for reading only, which both runtimes refuse).
TEST(Close, SaysWhetherEverythingWrittenWasKept) {
  TempDir tmp;
  tmp.WriteFile("lecture.txt", "lu");
  zelfs::Dir dir = OpenDir(tmp);
  const std::string mount = UniqueName("fermer");
  ASSERT_TRUE(zelfs::Mount(mount, tmp.path()));

  zelfs::File file = *dir.OpenFile("café.txt", Mode::kWrite);
  EXPECT_EQ(file.Write("gardé"), 6);
  EXPECT_TRUE(file.Flush());
  const zelfs::Status closed = file.Close();
  EXPECT_TRUE(closed.ok());
  EXPECT_EQ(closed.error(), ZELFS_OK);
  EXPECT_FALSE(file);
  EXPECT_EQ(tmp.ReadFile("café.txt"), "gardé");
  EXPECT_EQ(file.Close().error(), ZELFS_ERR_INVALID_ARGUMENT);  // nothing left to close

  zelfs::Stub stub = *zelfs::Stub::Open(mount + "talon.txt", Mode::kWrite);
  EXPECT_EQ(stub.Write("talon"), 5);
  EXPECT_TRUE(stub.Close());
  EXPECT_FALSE(stub);
  EXPECT_EQ(tmp.ReadFile("talon.txt"), "talon");

  zelfs::File readOnly = *dir.OpenFile("lecture.txt", Mode::kRead);
  zelfs::Stub readOnlyStub = *zelfs::Stub::Open(mount + "lecture.txt", Mode::kRead);
  ASSERT_TRUE(readOnly && readOnlyStub);
  EXPECT_EQ(readOnly.Write("x"), 0);
  const std::int32_t fileCode = zelfs::LastError();
  EXPECT_EQ(readOnlyStub.Write("x"), 0);
  const std::int32_t stubCode = zelfs::LastError();
  const zelfs::Status fileLost = readOnly.Close();
  const zelfs::Status stubLost = readOnlyStub.Close();
  EXPECT_FALSE(fileLost);
  EXPECT_NE(fileLost.error(), ZELFS_OK);
  EXPECT_EQ(fileLost.error(), fileCode);
  EXPECT_FALSE(stubLost);
  EXPECT_EQ(stubLost.error(), stubCode);
  EXPECT_FALSE(readOnly || readOnlyStub);
  EXPECT_EQ(tmp.ReadFile("lecture.txt"), "lu");
  EXPECT_TRUE(zelfs::Unmount(mount));
}

// Files and stubs share their stream calls' names, so one round trip serves
// both.
template <class Stream>
void RoundTrip(Stream& stream) {
  const std::string_view text = "données\n";
  const auto size = static_cast<std::int32_t>(text.size());
  EXPECT_EQ(stream.Write(text), size);
  EXPECT_EQ(stream.Tell(), size);
  EXPECT_TRUE(stream.Seek(2));
  char buffer[32] = {};
  EXPECT_FALSE(stream.AtEnd());
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), size - 2);
  EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(size - 2)), text.substr(2));
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_TRUE(stream.Seek(-1, zelfs::Origin::kEnd));
  EXPECT_EQ(stream.Tell(), size - 1);
  const zelfs::Status beforeStart = stream.Seek(-1, zelfs::Origin::kBegin);
  EXPECT_FALSE(beforeStart);
  EXPECT_EQ(beforeStart.error(), ZELFS_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(stream.Tell(), size - 1);  // a failed seek moves nothing
}

TEST(Streams, FilesAndStubsReadWriteAndSeek) {
  TempDir tmp;
  zelfs::Dir dir = OpenDir(tmp);
  zelfs::File file = *dir.OpenFile("sous/café.txt", Mode::kWriteUpdate);
  ASSERT_TRUE(file);
  RoundTrip(file);

  const std::string mount = UniqueName("flux");
  ASSERT_TRUE(zelfs::Mount(mount, tmp.path()));
  zelfs::Stub stub = *zelfs::Stub::Open(mount + "жук.bin", Mode::kWriteUpdate);
  ASSERT_TRUE(zelfs::Unmount(mount));  // a stub outlives its mount
  ASSERT_TRUE(stub);
  RoundTrip(stub);

  // An empty stub reads, writes and seeks nothing (an empty file asks the
  // library, which refuses a null record).
  zelfs::Stub empty;
  char byte = 0;
  EXPECT_EQ(empty.Write("x"), 0);
  EXPECT_EQ(empty.Read(&byte, 1), 0);
  EXPECT_EQ(empty.Seek(0).error(), ZELFS_ERR_INVALID_ARGUMENT);
  EXPECT_FALSE(empty.AtEnd());

  // The system-path questions: answered (a value), and the answer. (The
  // questions inside the directory are in conveniences_test.cpp.)
  EXPECT_TRUE(dir.IsSystemFile(tmp / "sous/café.txt").value_or(false));
  EXPECT_FALSE(dir.IsSystemFile(tmp / "sous").value_or(true));
  EXPECT_TRUE(dir.IsSystemDirectory(tmp / "sous").value_or(false));
  EXPECT_FALSE(dir.IsSystemDirectory(tmp / "manquant").value_or(true));
}

using Seen = std::tuple<std::string, std::string, bool>;  // name, full name, directory

std::vector<Seen> Walk(zelfs::Listing& listing) {
  std::vector<Seen> seen;
  for (const zelfs::Entry& entry : listing)
    seen.emplace_back(entry.name, entry.fullName, entry.isDirectory);
  std::sort(seen.begin(), seen.end());
  return seen;
}

// Every entry below path, descending by the full names the listings give.
void WalkTree(const zelfs::Dir& dir, const std::string& path, std::vector<std::string>& out) {
  auto listing = dir.List(path);
  ASSERT_TRUE(listing) << path << ": " << zelfs::ErrorText(listing.error());
  for (const auto& entry : *listing) {
    out.push_back(entry.fullName);
    if (entry.isDirectory) WalkTree(dir, entry.fullName, out);
  }
  EXPECT_EQ(listing->error(), ZELFS_OK);
}

TEST(Listings, ARangeForWalksEveryEntryWithItsNames) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "1");
  tmp.MakeDir("données/vide");
  tmp.WriteFile("données/жук.bin", "2");
  tmp.WriteFile("zeta", "");
  zelfs::Dir dir = OpenDir(tmp);

  zelfs::Listing root = *dir.List();
  const std::vector<Seen> expected = {
      {"café.txt", "café.txt", false}, {"données", "données/", true}, {"zeta", "zeta", false}};
  EXPECT_EQ(Walk(root), expected);
  EXPECT_EQ(root.error(), ZELFS_OK);
  // Each walk starts afresh, even after one that stopped early.
  for (const auto& entry : root) {
    EXPECT_FALSE(entry.name.empty());
    break;
  }
  EXPECT_EQ(Walk(root), expected);

  std::vector<std::string> tree;
  WalkTree(dir, "", tree);
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, (std::vector<std::string>{"café.txt", "données/", "données/vide/",
                                            "données/жук.bin", "zeta"}));

  // By system path: the full names are the bare names.
  zelfs::Listing bySystemPath = *zelfs::Listing::Open(tmp / "données/");
  EXPECT_EQ(Walk(bySystemPath),
            (std::vector<Seen>{{"vide", "vide/", true}, {"жук.bin", "жук.bin", false}}));
  zelfs::Listing empty = *dir.List("données/vide/");
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty.error(), ZELFS_OK);

  // From a temporary result, the listing lives as long as the loop.
  int count = 0;
  for (const auto& entry : *dir.List("données/")) count += entry.isDirectory ? 10 : 1;
  EXPECT_EQ(count, 11);

  zelfs::Listing none;
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.error(), ZELFS_ERR_INVALID_ARGUMENT);
}

TEST(ToSystemPath, GivesTheWholePathInOneCall) {
  TempDir tmp;
  const std::string mount = UniqueName("chemin");
  ASSERT_TRUE(zelfs::Mount(mount, tmp.path()));
  const std::string rest = "café/données/жук.txt";
  auto path = zelfs::ToSystemPath(mount + rest);
  ASSERT_TRUE(path) << zelfs::ErrorText(path.error());
  EXPECT_EQ(*path, tmp.path() + "/" + rest);
  EXPECT_EQ(path->size(), tmp.path().size() + 1 + rest.size());  // no terminator inside

  // A view that ends before its text does is read only up to its end.
  const std::string longer = mount + "café/plus-long";
  EXPECT_EQ(zelfs::ToSystemPath(std::string_view(longer).substr(0, mount.size() + 5)).value_or(""),
            tmp.path() + "/café");
  EXPECT_TRUE(zelfs::Unmount(mount));
}

struct Failure {
  const char* what;
  std::function<std::int32_t(const TempDir&, const zelfs::Dir&)> code;  // what the result carries
  std::int32_t expected;
};

template <class T>
std::int32_t Code(const zelfs::Result<T>& result) {
  return result ? -1 : result.error();
}
std::int32_t Code(const zelfs::Status& status) { return status ? -1 : status.error(); }

// One row per call of the header that can fail: the result is empty and
// carries the code the library left. The thread's code is set to another
// one first, so a row cannot pass on a code left over from before.
TEST(Failures, EachFailedCallCarriesItsCode) {
  const Failure failures[] = {
      {"Dir::Open missing",
       [](const TempDir& t, const zelfs::Dir&) { return Code(zelfs::Dir::Open(t / "manquant")); },
       ZELFS_ERR_NOT_FOUND},
      {"Dir::Open a file",
       [](const TempDir& t, const zelfs::Dir&) { return Code(zelfs::Dir::Open(t / "café.txt")); },
       ZELFS_ERR_NOT_A_DIRECTORY},
      {"Dir::Open null",
       [](const TempDir&, const zelfs::Dir&) {
         return Code(zelfs::Dir::Open(static_cast<const char*>(nullptr)));
       },
       ZELFS_ERR_INVALID_ARGUMENT},
      {"Dir::OpenFile a directory",
       [](const TempDir&, const zelfs::Dir& d) { return Code(d.OpenFile("жук", Mode::kWrite)); },
       ZELFS_ERR_IS_A_DIRECTORY},
      {"Dir::List a file",
       [](const TempDir&, const zelfs::Dir& d) { return Code(d.List("café.txt")); },
       ZELFS_ERR_NOT_A_DIRECTORY},
      {"Dir::IsFile null",
       [](const TempDir&, const zelfs::Dir& d) {
         return Code(d.IsFile(static_cast<const char*>(nullptr)));
       },
       ZELFS_ERR_INVALID_ARGUMENT},
      {"Dir::IsDirectory on an empty Dir",
       [](const TempDir& t, const zelfs::Dir&) { return Code(zelfs::Dir().IsDirectory(t.path())); },
       ZELFS_ERR_INVALID_ARGUMENT},
      {"File::Open missing",
       [](const TempDir& t, const zelfs::Dir&) {
         return Code(zelfs::File::Open(t / "manquant.txt", Mode::kRead));
       },
       ZELFS_ERR_NOT_FOUND},
      {"File::Seek an unknown origin",
       [](const TempDir&, const zelfs::Dir& d) {
         zelfs::File file = *d.OpenFile("café.txt", Mode::kRead);
         return Code(file.Seek(0, static_cast<zelfs::Origin>(7)));
       },
       ZELFS_ERR_INVALID_ARGUMENT},
      {"File::Flush on an empty File",
       [](const TempDir&, const zelfs::Dir&) { return Code(zelfs::File().Flush()); },
       ZELFS_ERR_INVALID_ARGUMENT},
      {"Listing::Open missing",
       [](const TempDir& t, const zelfs::Dir&) {
         return Code(zelfs::Listing::Open(t / "manquant/"));
       },
       ZELFS_ERR_NOT_FOUND},
      {"Stub::Open unmounted",
       [](const TempDir&, const zelfs::Dir&) {
         return Code(zelfs::Stub::Open("jamais-monté:café.txt", Mode::kRead));
       },
       ZELFS_ERR_NOT_MOUNTED},
      {"Mount a missing directory",
       [](const TempDir& t, const zelfs::Dir&) {
         return Code(zelfs::Mount(UniqueName("manquant"), t / "manquant"));
       },
       ZELFS_ERR_NOT_FOUND},
      {"Unmount unmounted",
       [](const TempDir&, const zelfs::Dir&) { return Code(zelfs::Unmount("jamais-monté:")); },
       ZELFS_ERR_NOT_MOUNTED},
      {"MakeDirectory existing",
       [](const TempDir& t, const zelfs::Dir&) { return Code(zelfs::MakeDirectory(t / "жук")); },
       ZELFS_ERR_ALREADY_EXISTS},
      {"ToSystemPath unmounted",
       [](const TempDir&, const zelfs::Dir&) {
         return Code(zelfs::ToSystemPath("jamais-monté:café.txt"));
       },
       ZELFS_ERR_NOT_MOUNTED},
  };
  TempDir tmp;
  tmp.WriteFile("café.txt", "c");
  tmp.MakeDir("жук");
  const zelfs::Dir dir = OpenDir(tmp);
  for (const Failure& failure : failures) {
    // Leave a code the row does not expect.
    if (failure.expected == ZELFS_ERR_NOT_MOUNTED) {
      zelfsOpenDir(nullptr);
    } else {
      zelFSUnmountPath("jamais-monté:");
    }
    EXPECT_EQ(failure.code(tmp, dir), failure.expected) << failure.what;
  }
}

}  // namespace
