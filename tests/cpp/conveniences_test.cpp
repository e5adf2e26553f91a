// What zelfs.hpp adds for a host used to std::filesystem: questions asked
// inside a Dir, paths as views and std::filesystem::path, flags, listings
// through standard algorithms, whole-file reads and writes, a recursive
// walk, std::error_code comparisons, and value() on a failed result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.hpp"

namespace {

using zelfs::Mode;
using zelfs_test::TempDir;

// sous/café.txt, sous/vide/, racine.txt
void MakeTree(const TempDir& tmp) {
  tmp.MakeDir("sous/vide");
  tmp.WriteFile("sous/café.txt", "contenu");
  tmp.WriteFile("racine.txt", "r");
}

// One path and its expected answers. Exists should answer file || directory, so a row with both
// false is a name that is not there.
struct Question {
  const char* path;
  bool file, directory;
};

// The tests run in the build folder, never in tmp: a path read from the
// current directory, as zelfsIsFileExist reads one, answers false.
TEST(DirQuestions, PathsAreInsideTheDirectory) {
  TempDir tmp;
  MakeTree(tmp);
  // The rows cover both separators, a directory with and without its trailing slash, and "", which
  // names the opened directory itself.
  const Question questions[] = {
      {"sous/café.txt", true, false}, {"sous\\café.txt", true, false},
      {"racine.txt", true, false},    {"sous", false, true},
      {"sous/vide/", false, true},    {"", false, true},
      {"manquant", false, false},     {"sous/manquant.txt", false, false},
  };
  // Opened as the host writes it: plain, with backslashes, as a container.
  for (const std::string& root :
       {tmp.path(), zelfs_test::Backslashed(tmp.path()), tmp.path() + "/:"}) {
    auto dir = zelfs::Dir::Open(root);
    ASSERT_TRUE(dir) << root << ": " << zelfs::ErrorText(dir.error());
    for (const Question& q : questions) {
      SCOPED_TRACE(root + " | " + q.path);
      // The fallback is the opposite of the expected answer, so a call that fails cannot pass as
      // "false". For "manquant", an error would give true where false is expected.
      EXPECT_EQ(dir->IsFile(q.path).value_or(!q.file), q.file);
      EXPECT_EQ(dir->IsDirectory(q.path).value_or(!q.directory), q.directory);
      EXPECT_EQ(dir->Exists(q.path).value_or(!(q.file || q.directory)), q.file || q.directory);
    }
  }
  // The system-path questions keep the export's reading.
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->IsSystemFile(tmp / "sous/café.txt").value_or(false));
  // The same relative name that IsFile finds beneath the Dir is read from the current directory
  // here, so the answer is false. The fallback of true keeps an error from looking like that
  // answer.
  EXPECT_FALSE(dir->IsSystemFile("sous/café.txt").value_or(true));
  EXPECT_TRUE(dir->IsSystemDirectory(tmp / "sous").value_or(false));
  // A bare handle has no path to ask beneath.
  zelfs::Dir bare(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(bare);
  // racine.txt does exist in this directory, so the error comes from the missing path and not from
  // the file.
  EXPECT_EQ(bare.IsFile("racine.txt").error(), ZELFS_ERR_INVALID_ARGUMENT);
}

TEST(DirQuestions, FollowTheFlagsTheDirectoryWasOpenedWith) {
  TempDir tmp;
  MakeTree(tmp);
  tmp.WriteFile("dehors.txt", "x");
  auto folded = zelfs::Dir::Open(tmp / "sous", zelfs::kMatchCaseInsensitive);
  ASSERT_TRUE(folded);
  // Only the ASCII letters change case here; the é stays as it is on disk, so this does not test
  // folding of accented letters.
  EXPECT_TRUE(folded->IsFile("CAFé.TXT").value_or(false));
  EXPECT_TRUE(folded->IsDirectory("VIDE").value_or(false));
  EXPECT_EQ(folded->ReadFile("Café.Txt").value_or(""), "contenu");

  auto confined = zelfs::Dir::Open(tmp / "sous", zelfs::kConfineToRoot);
  ASSERT_TRUE(confined);
  EXPECT_TRUE(confined->IsFile("café.txt").value_or(false));
  // dehors.txt exists right beside sous, so without the confinement these calls would reach a real
  // file. The code tells an escape from the root apart from a name that is merely missing.
  EXPECT_EQ(confined->IsFile("../dehors.txt").error(), ZELFS_ERR_OUTSIDE_ROOT);
  EXPECT_EQ(confined->Exists("../dehors.txt").error(), ZELFS_ERR_OUTSIDE_ROOT);
  EXPECT_EQ(confined->ReadFile("../dehors.txt").error(), ZELFS_ERR_OUTSIDE_ROOT);

  // An unknown flag bit is an error, not ignored. Mount below is held to the same rule with 0x80.
  EXPECT_EQ(zelfs::Dir::Open(tmp.path(), 0x80000000u).error(), ZELFS_ERR_INVALID_ARGUMENT);

  const std::string name = zelfs_test::UniqueName("repliée");
  ASSERT_TRUE(zelfs::Mount(name, tmp.path(), zelfs::kMatchCaseInsensitive));
  // The flag given to Mount applies to the whole virtual path: both the directory SOUS and the
  // file name match in another case.
  auto stub = zelfs::Stub::Open(name + "SOUS/Café.TXT", Mode::kRead);
  ASSERT_TRUE(stub) << zelfs::ErrorText(stub.error());
  EXPECT_EQ(stub->ReadAll().value_or(""), "contenu");
  EXPECT_TRUE(zelfs::Unmount(name));
  EXPECT_EQ(zelfs::Mount(zelfs_test::UniqueName("inconnue"), tmp.path(), 0x80u).error(),
            ZELFS_ERR_INVALID_ARGUMENT);
}

// A view is copied (it need not end in a zero); a std::filesystem::path is
// given in UTF-8 (on Windows converted from its UTF-16).
TEST(PathArguments, ViewsAndFilesystemPathsNameWhatTheySay) {
  TempDir tmp;
  MakeTree(tmp);
  const std::string longer = "sous/café.txt-et-la-suite";
  // The length counts bytes: 5 for "sous/", 5 for "café" (é takes two) and 4 for ".txt" make 14.
  // The text goes on right after the view, so a call that read up to the terminating zero would
  // ask for a file that is not there.
  const std::string_view view = std::string_view(longer).substr(0, 14);
  ASSERT_EQ(view, "sous/café.txt");
  auto dir = zelfs::Dir::Open(std::string_view(tmp.path()));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->ReadFile(view).value_or(""), "contenu");
  EXPECT_TRUE(dir->IsFile(view).value_or(false));

  const std::filesystem::path root = zelfs_test::FsPath(tmp.path());
  const std::filesystem::path rel = zelfs_test::FsPath("sous/café.txt");
  auto byPath = zelfs::Dir::Open(root);
  ASSERT_TRUE(byPath) << zelfs::ErrorText(byPath.error());
  EXPECT_EQ(byPath->ReadFile(rel).value_or(""), "contenu");
  auto file = zelfs::File::Open(root / rel, Mode::kRead);
  ASSERT_TRUE(file) << zelfs::ErrorText(file.error());
  EXPECT_EQ(file->ReadAll().value_or(""), "contenu");
  auto listing = zelfs::Listing::Open(root / zelfs_test::FsPath("sous/"));
  ASSERT_TRUE(listing) << zelfs::ErrorText(listing.error());
  // The two entries are café.txt and vide. Counting the distance of input iterators walks the
  // listing to its end.
  EXPECT_EQ(std::distance(listing->begin(), listing->end()), 2);
}

// The iterator promises a single pass only: algorithms may not keep a copy of it and expect to
// revisit earlier entries.
static_assert(std::is_same_v<std::iterator_traits<zelfs::Listing::iterator>::iterator_category,
                             std::input_iterator_tag>);
static_assert(
    std::is_same_v<std::iterator_traits<zelfs::Listing::iterator>::value_type, zelfs::Entry>);

TEST(Listings, FeedStandardAlgorithmsAndContainers) {
  TempDir tmp;
  for (const char* name : {"c.txt", "a.txt", "été.txt", "b.txt"}) tmp.WriteFile(name, name);
  tmp.MakeDir("d");
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);
  zelfs::Listing listing = *dir->List();

  std::vector<zelfs::Entry> entries(listing.begin(), listing.end());
  // A walk that fails part-way also ends at end(), so the error has to be read after the walk to
  // know that the vector is complete.
  EXPECT_EQ(listing.error(), ZELFS_OK);
  // The listing's order is up to the platform, so the entries are sorted before the comparison. In
  // the expected order "été.txt" comes after "d/" because its first UTF-8 byte, 0xC3, is greater
  // than 'd'.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> names;
  std::transform(entries.begin(), entries.end(), std::back_inserter(names),
                 [](const zelfs::Entry& e) { return e.fullName; });
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d/", "été.txt"}));

  // Each algorithm's walk starts afresh and sees every entry again.
  EXPECT_EQ(std::count_if(listing.begin(), listing.end(),
                          [](const zelfs::Entry& e) { return e.isDirectory; }),
            1);
  auto found = std::find_if(listing.begin(), listing.end(),
                            [](const zelfs::Entry& e) { return e.name == "été.txt"; });
  ASSERT_NE(found, listing.end());
  EXPECT_EQ(found->fullName, "été.txt");
  // it++ gives the entry it was at; the iterator has moved past it.
  auto it = listing.begin();
  // A copy, not a reference, because the name must outlast the increment on the next line.
  const std::string first = it->fullName;
  EXPECT_EQ((*it++).fullName, first);
  ASSERT_NE(it, listing.end());
  EXPECT_NE(it->fullName, first);
}

// More than one read's chunk (64 KiB), so the reads join.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Bytes one chunk apart differ, so chunks that were repeated or joined in the wrong order would
  // show. At i = 0 the letter is 'a'; at i = 65536 it is (458752 + 261) % 26 = 9, which is 'j'.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

TEST(WholeFiles, ReadAndWriteEveryByte) {
  TempDir tmp;
  tmp.MakeDir("rép");
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);
  // 131195 bytes: two full chunks and a short one of 123, so reading covers both full and partial
  // reads.
  const std::string big = Bytes(2 * 64 * 1024 + 123);
  ASSERT_TRUE(dir->WriteFile("neuf/gros.bin", big));  // its parent made too
  EXPECT_EQ(tmp.ReadFile("neuf/gros.bin"), big);
  EXPECT_EQ(dir->ReadFile("neuf/gros.bin").value_or(""), big);

  // Truncates a longer file; an empty one reads as "".
  tmp.WriteFile("court.txt", "un contenu bien plus long");
  // The old text has 25 bytes and "bref" has 4; without truncation the last 21 old bytes would
  // still follow.
  ASSERT_TRUE(dir->WriteFile("court.txt", "bref"));
  EXPECT_EQ(tmp.ReadFile("court.txt"), "bref");
  ASSERT_TRUE(dir->WriteFile("vide.txt", ""));
  auto empty = dir->ReadFile("vide.txt");
  // Success is asserted on its own because value_or("") would give the same "" for a failed read
  // and for an empty file.
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  // From the position on: after a seek, and through a stub.
  auto file = dir->OpenFile("neuf/gros.bin", Mode::kRead);
  // The seek lands on the first byte after one whole chunk, so ReadAll must return the remaining
  // 65659 bytes and not start again from the beginning. The && keeps Seek from being called on a
  // failed open.
  ASSERT_TRUE(file && file->Seek(65536));
  EXPECT_EQ(file->ReadAll().value_or(""), big.substr(65536));
  const std::string name = zelfs_test::UniqueName("entier");
  ASSERT_TRUE(zelfs::Mount(name, tmp.path()));
  auto stub = zelfs::Stub::Open(name + "neuf/gros.bin", Mode::kRead);
  ASSERT_TRUE(stub);
  EXPECT_EQ(stub->ReadAll().value_or(""), big);
  EXPECT_TRUE(zelfs::Unmount(name));

  EXPECT_EQ(dir->ReadFile("manquant.txt").error(), ZELFS_ERR_NOT_FOUND);
  EXPECT_EQ(dir->ReadFile("rép").error(), ZELFS_ERR_IS_A_DIRECTORY);
  EXPECT_EQ(dir->WriteFile("rép", "x").error(), ZELFS_ERR_IS_A_DIRECTORY);
  // Default-constructed objects hold no handle; reading from them gives an error code instead of
  // crashing.
  EXPECT_EQ(zelfs::File().ReadAll().error(), ZELFS_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zelfs::Stub().ReadAll().error(), ZELFS_ERR_INVALID_ARGUMENT);
}

TEST(Walk, VisitsEveryEntryOfTheTreeOnce) {
  TempDir tmp;
  tmp.MakeDir("a/b/vide");
  tmp.WriteFile("a/b/c.txt", "c");
  tmp.WriteFile("a/d.txt", "d");
  tmp.WriteFile("e.txt", "e");
  tmp.MakeDir("f");
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);

  std::vector<std::string> seen;
  // This visitor returns nothing, which means "go on". The one further down returns a bool and can
  // end the walk.
  ASSERT_TRUE(dir->Walk("", [&](const zelfs::Entry& e) { seen.push_back(e.fullName); }));
  EXPECT_EQ(
      zelfs_test::Sorted(seen),
      (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt", "a/b/vide/", "a/d.txt", "e.txt", "f/"}));
  // A directory's entries come after the directory itself.
  const auto at = [&](const std::string& name) {
    // A missing name gives seen.size(), which would satisfy a "less than" check when it stands on
    // the right. The comparison of the full sorted list above rules that out.
    return std::find(seen.begin(), seen.end(), name) - seen.begin();
  };
  EXPECT_LT(at("a/"), at("a/b/"));
  EXPECT_LT(at("a/b/"), at("a/b/c.txt"));

  seen.clear();
  // The names stay relative to the Dir, not to the starting point, and the starting directory "a/"
  // is not itself reported.
  ASSERT_TRUE(dir->Walk("a/", [&](const zelfs::Entry& e) { seen.push_back(e.fullName); }));
  EXPECT_EQ(zelfs_test::Sorted(seen),
            (std::vector<std::string>{"a/b/", "a/b/c.txt", "a/b/vide/", "a/d.txt"}));

  // false from the visitor stops the walk there, and that is no failure.
  int visits = 0;
  // The visitor answers true, true, then false on its third call. The tree has seven entries, so a
  // count of 3 shows that the walk really stopped.
  EXPECT_TRUE(dir->Walk("", [&](const zelfs::Entry&) { return ++visits < 3; }));
  EXPECT_EQ(visits, 3);

  EXPECT_EQ(dir->Walk("manquant/", [](const zelfs::Entry&) {}).error(), ZELFS_ERR_NOT_FOUND);
  EXPECT_EQ(zelfs::Dir().Walk("", [](const zelfs::Entry&) {}).error(), ZELFS_ERR_INVALID_ARGUMENT);
}

// A library code and the standard condition that its std::error_code must equal.
struct Portable {
  std::int32_t code;
  std::errc condition;
};

TEST(ErrorCodes, CompareWithTheLibrarysCodesAndStdErrc) {
  const Portable table[] = {
      {ZELFS_ERR_INVALID_ARGUMENT, std::errc::invalid_argument},
      {ZELFS_ERR_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ZELFS_ERR_NOT_A_DIRECTORY, std::errc::not_a_directory},
      {ZELFS_ERR_IS_A_DIRECTORY, std::errc::is_a_directory},
      {ZELFS_ERR_ALREADY_EXISTS, std::errc::file_exists},
      {ZELFS_ERR_PERMISSION_DENIED, std::errc::permission_denied},
      {ZELFS_ERR_NO_SPACE, std::errc::no_space_on_device},
      {ZELFS_ERR_NOT_SUPPORTED, std::errc::operation_not_supported},
      {ZELFS_ERR_TOO_LONG, std::errc::filename_too_long},
      {ZELFS_ERR_OUT_OF_MEMORY, std::errc::not_enough_memory},
      {ZELFS_ERR_IO, std::errc::io_error},
      {ZELFS_ERR_OUTSIDE_ROOT, std::errc::operation_not_permitted},
  };
  for (const Portable& row : table) {
    SCOPED_TRACE(row.code);
    const std::error_code ec = zelfs::MakeErrorCode(row.code);
    EXPECT_TRUE(ec);
    // Two kinds of comparison: with the library's own Errc of the same number, and then with the
    // portable std::errc condition, which has a different type and is matched through the
    // category.
    EXPECT_EQ(ec, static_cast<zelfs::Errc>(row.code));
    EXPECT_EQ(ec, row.condition);
    EXPECT_EQ(ec.message(), zelfsGetErrorText(row.code));
    EXPECT_STREQ(ec.category().name(), "zelfs");
  }
  // Not mounted has no portable condition; ok is no error.
  EXPECT_NE(zelfs::MakeErrorCode(ZELFS_ERR_NOT_MOUNTED), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(zelfs::MakeErrorCode(ZELFS_OK));

  // From the results of real calls.
  TempDir tmp;
  tmp.WriteFile("f.txt", "f");
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);
  EXPECT_FALSE(dir.error_code());
  // The std::error_code is a value of its own, so it remains usable after the temporary result it
  // came from is gone.
  const std::error_code missing = dir->OpenFile("manquant", Mode::kRead).error_code();
  EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
  EXPECT_EQ(missing, zelfs::Errc::kNotFound);
  EXPECT_NE(missing, zelfs::Errc::kIo);
  EXPECT_EQ(zelfs::Dir::Open(tmp / "f.txt").error_code(), std::errc::not_a_directory);
  EXPECT_EQ(zelfs::Unmount(zelfs_test::UniqueName("jamais")).error_code(),
            zelfs::Errc::kNotMounted);
}

TEST(Results, ValueOfAFailureIsAnEmptyValue) {
  TempDir tmp;
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);
  auto failed = dir->OpenFile("manquant", Mode::kRead);
  ASSERT_FALSE(failed);
  // On a failed result, value() neither throws nor ends the program: it gives a File without a
  // handle. The reference points into the result, so the result must outlive it.
  zelfs::File& empty = failed.value();
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.Write("x"), 0);
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  EXPECT_FALSE(failed.has_value());  // still the failure it was
  // The Write on the empty File set the library's last error to another code, but the result keeps
  // the code of the open that failed.
  EXPECT_EQ(failed.error(), ZELFS_ERR_NOT_FOUND);
  EXPECT_EQ(dir->ReadFile("manquant").value(), "");
  EXPECT_FALSE(dir->IsFile(static_cast<const char*>(nullptr)).value());

  tmp.WriteFile("f.txt", "valeur");
  EXPECT_EQ(dir->ReadFile("f.txt").value(), "valeur");
  // The File has to move out of the temporary result, which is destroyed at the end of this
  // statement; the check below shows that it is still open afterwards.
  zelfs::File opened = dir->OpenFile("f.txt", Mode::kRead).value();
  EXPECT_TRUE(opened);
}

}  // namespace
