// Changes through a handle made with ZELFS_ALLOW_CHANGES: removing files and
// empty directories, renaming, moving and copying, and resizing open files.
// One table of cases, each run on a fresh tree and checked against the whole
// tree afterwards (what changed, and that nothing else did), with the same
// results and codes on both targets.
//
// The tree, under base/:
//   root/a.txt "alpha"   root/b.txt "beta"   root/ro.txt "locked" (read-only)
//   root/dir/inner.txt "inner"   root/empty/   root/Mixed/Case.txt "case"
//   outside/secret.txt "secret"
// and the handle is on root/.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using zelfs_test::CloseNow;
using zelfs_test::FsPath;
using zelfs_test::Opened;
using zelfs_test::TempDir;

// These combinations serve as handleFlags in the rows and as the open flags in the tests below.
// Each one carries ZELFS_ALLOW_CHANGES, so a refusal they meet comes from the path or the
// operation and not from a handle that may change nothing.
constexpr uint32_t kAllow = ZELFS_ALLOW_CHANGES;
constexpr uint32_t kConfined = ZELFS_ALLOW_CHANGES | ZELFS_CONFINE_TO_ROOT;
constexpr uint32_t kIgnoreCase = ZELFS_ALLOW_CHANGES | ZELFS_MATCH_CASE_INSENSITIVE;
constexpr int32_t kReplace = ZELFS_REPLACE_EXISTING;
// Marks a path that must be absent afterwards. It is a null pointer, so it stays distinct from "",
// which would stand for a file with no bytes.
constexpr const char* kGone = nullptr;

// Each test builds its own Tree, so one that deletes or renames entries can't upset another. The
// destructor body runs before base is destroyed, which is why write permission can still be given
// back to files that base then removes.
struct Tree {
  TempDir base;
  // Must stay declared after base: members are initialised in order of declaration, and this one
  // is computed from base.
  std::string root = base / "root";

  Tree() {
    base.MakeDir("root/dir");
    base.MakeDir("root/empty");
    base.MakeDir("root/Mixed");
    base.MakeDir("outside");
    base.WriteFile("root/a.txt", "alpha");
    base.WriteFile("root/b.txt", "beta");
    base.WriteFile("root/ro.txt", "locked");
    base.WriteFile("root/dir/inner.txt", "inner");
    base.WriteFile("root/Mixed/Case.txt", "case");
    base.WriteFile("outside/secret.txt", "secret");
    // Comes last because the file has to be written before its write permission is taken away.
    SetReadOnly("root/ro.txt", true);
  }
  // Windows removes no read-only file, the tree's clean-up included.
  ~Tree() {
    // Errors land here and are ignored. If the tree can't be opened, the iterator starts at its
    // end and the loop is skipped.
    std::error_code error;
    // Walks the whole tree instead of naming root/ro.txt, because a case may have given the
    // read-only file another name, as RenameReadOnlyFile does with ro2.txt.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(FsPath(base.path()), error))
      if (entry.is_regular_file(error))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, error);
  }
  // Takes away or adds the three write bits together and leaves the other permission bits alone.
  // Passing false therefore gives write permission to group and others too, whether or not they
  // had it before.
  void SetReadOnly(const std::string& rel, bool readOnly) const {
    std::filesystem::permissions(
        FsPath(base / rel),
        std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
            std::filesystem::perms::others_write,
        readOnly ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
  }
};

// Selects the library call made for a row. The two deletes use only the source path, the rename
// uses both paths, and the move and copy use both paths and the flags.
enum class Op { kDeleteFile, kDeleteDirectory, kRename, kMove, kCopy };

// One row of the table: the handle to open, the single call to make on it, and the outcome
// expected in the result, the error code and the tree.
struct Case {
  const char* name;
  uint32_t handleFlags;
  Op op;
  // Both paths are relative to the handle's root, while the paths in changes are relative to
  // base/. So "a.txt" here is "root/a.txt" there.
  const char* source;
  // Null for the two deletes, which never read it.
  const char* target;
  // Reaches the library only for a move or a copy. Rename rows hold 0, and a value put there would
  // have no effect.
  int32_t flags;
  int32_t code;  // ZELFS_OK for success
  // What differs afterwards, relative to base/: a path and its bytes ("/"
  // for a directory), or kGone.
  std::vector<std::pair<const char*, const char*>> changes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Turns a row into its library call and hands back the result untouched. It does nothing else, so
// the last error read afterwards is still the one this call left.
zelfsBool Call(DirHandle* dir, const Case& row) {
  // There is no default label, so compilers that check switches over enums can warn when an Op is
  // added without a call here.
  switch (row.op) {
    case Op::kDeleteFile:
      return zelfsDeleteFile(dir, row.source);
    case Op::kDeleteDirectory:
      return zelfsDeleteDirectory(dir, row.source);
    case Op::kRename:
      return zelfsRenameFile(dir, row.source, row.target);
    case Op::kMove:
      return zelfsMoveFile(dir, row.source, row.target, row.flags);
    case Op::kCopy:
      return zelfsCopyFile(dir, row.source, row.target, row.flags);
  }
  // Reached only if op holds none of the enumerators. The 0 counts as a failure, so a row
  // expecting success would not pass by accident.
  return 0;
}

// The order of rows doesn't matter, since each gets a fresh tree. An empty list of changes demands
// that the whole tree stay as it was, and each row that expects an error has one. Changes are
// listed entry by entry because the tree is compared as a flat map of paths: RenameDirectory needs
// four, with root/dir and root/dir/inner.txt gone, and root/moved and root/moved/inner.txt new.
const Case kCases[] = {
    // Removing files.
    {"DeleteFile", kAllow, Op::kDeleteFile, "a.txt", nullptr, 0, ZELFS_OK, {{"root/a.txt", kGone}}},
    {"DeleteFileInSubdirectory",
     kAllow,
     Op::kDeleteFile,
     "dir/inner.txt",
     nullptr,
     0,
     ZELFS_OK,
     {{"root/dir/inner.txt", kGone}}},
    {"DeleteMissingFile",
     kAllow,
     Op::kDeleteFile,
     "missing.txt",
     nullptr,
     0,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"DeleteFileGivenADirectory",
     kAllow,
     Op::kDeleteFile,
     "empty",
     nullptr,
     0,
     ZELFS_ERR_IS_A_DIRECTORY,
     {}},
    {"DeleteFileGivenTheRoot",
     kAllow,
     Op::kDeleteFile,
     "",
     nullptr,
     0,
     ZELFS_ERR_IS_A_DIRECTORY,
     {}},
    {"DeleteReadOnlyFile",
     kAllow,
     Op::kDeleteFile,
     "ro.txt",
     nullptr,
     0,
     ZELFS_ERR_PERMISSION_DENIED,
     {}},
    // Removing directories.
    {"DeleteEmptyDirectory",
     kAllow,
     Op::kDeleteDirectory,
     "empty/",
     nullptr,
     0,
     ZELFS_OK,
     {{"root/empty", kGone}}},
    {"DeleteDirectoryNotEmpty",
     kAllow,
     Op::kDeleteDirectory,
     "dir",
     nullptr,
     0,
     ZELFS_ERR_NOT_EMPTY,
     {}},
    {"DeleteDirectoryGivenAFile",
     kAllow,
     Op::kDeleteDirectory,
     "a.txt",
     nullptr,
     0,
     ZELFS_ERR_NOT_A_DIRECTORY,
     {}},
    {"DeleteMissingDirectory",
     kAllow,
     Op::kDeleteDirectory,
     "missing",
     nullptr,
     0,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"DeleteTheRoot",
     kAllow,
     Op::kDeleteDirectory,
     "./",
     nullptr,
     0,
     ZELFS_ERR_INVALID_ARGUMENT,
     {}},
    // Renaming never replaces.
    {"Rename",
     kAllow,
     Op::kRename,
     "a.txt",
     "c.txt",
     0,
     ZELFS_OK,
     {{"root/a.txt", kGone}, {"root/c.txt", "alpha"}}},
    {"RenameIntoSubdirectory",
     kAllow,
     Op::kRename,
     "a.txt",
     "dir/a.txt",
     0,
     ZELFS_OK,
     {{"root/a.txt", kGone}, {"root/dir/a.txt", "alpha"}}},
    {"RenameDirectory",
     kAllow,
     Op::kRename,
     "dir",
     "moved",
     0,
     ZELFS_OK,
     {{"root/dir", kGone},
      {"root/dir/inner.txt", kGone},
      {"root/moved", "/"},
      {"root/moved/inner.txt", "inner"}}},
    {"RenameReadOnlyFile",
     kAllow,
     Op::kRename,
     "ro.txt",
     "ro2.txt",
     0,
     ZELFS_OK,
     {{"root/ro.txt", kGone}, {"root/ro2.txt", "locked"}}},
    {"RenameOntoExistingFile",
     kAllow,
     Op::kRename,
     "a.txt",
     "b.txt",
     0,
     ZELFS_ERR_ALREADY_EXISTS,
     {}},
    {"RenameOntoExistingDirectory",
     kAllow,
     Op::kRename,
     "a.txt",
     "empty",
     0,
     ZELFS_ERR_ALREADY_EXISTS,
     {}},
    {"RenameDirectoryOntoEmptyDirectory",
     kAllow,
     Op::kRename,
     "dir",
     "empty",
     0,
     ZELFS_ERR_ALREADY_EXISTS,
     {}},
    {"RenameMissingSource",
     kAllow,
     Op::kRename,
     "missing.txt",
     "c.txt",
     0,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"RenameOntoItself", kAllow, Op::kRename, "dir", "dir", 0, ZELFS_ERR_ALREADY_EXISTS, {}},
    // A file written as a directory is not there, ignoring case too (where
    // the '/' must not be lost with the case).
    {"RenameFileWrittenAsDirectory",
     kAllow,
     Op::kRename,
     "a.txt/",
     "c.txt",
     0,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"IgnoringCaseRenameFileWrittenAsDirectory",
     kIgnoreCase,
     Op::kRename,
     "A.TXT/",
     "c.txt",
     0,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"DeleteFileWrittenAsDirectory",
     kAllow,
     Op::kDeleteFile,
     "a.txt/",
     nullptr,
     0,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"CopyOntoFileWrittenAsDirectory",
     kAllow,
     Op::kCopy,
     "b.txt",
     "a.txt/",
     kReplace,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"MoveOntoFileWrittenAsDirectory",
     kAllow,
     Op::kMove,
     "b.txt",
     "a.txt/",
     kReplace,
     ZELFS_ERR_NOT_FOUND,
     {}},
    {"RenameMakesNoParents", kAllow, Op::kRename, "a.txt", "new/c.txt", 0, ZELFS_ERR_NOT_FOUND, {}},
    // Moving: the rename with a flag to replace.
    {"MoveReplacing",
     kAllow,
     Op::kMove,
     "a.txt",
     "b.txt",
     kReplace,
     ZELFS_OK,
     {{"root/a.txt", kGone}, {"root/b.txt", "alpha"}}},
    {"MoveToNewName",
     kAllow,
     Op::kMove,
     "a.txt",
     "c.txt",
     kReplace,
     ZELFS_OK,
     {{"root/a.txt", kGone}, {"root/c.txt", "alpha"}}},
    {"MoveWithoutReplacing", kAllow, Op::kMove, "a.txt", "b.txt", 0, ZELFS_ERR_ALREADY_EXISTS, {}},
    {"MoveOntoDirectory",
     kAllow,
     Op::kMove,
     "a.txt",
     "empty",
     kReplace,
     ZELFS_ERR_IS_A_DIRECTORY,
     {}},
    {"MoveDirectoryOntoDirectory",
     kAllow,
     Op::kMove,
     "dir",
     "empty",
     kReplace,
     ZELFS_ERR_IS_A_DIRECTORY,
     {}},
    {"MoveDirectoryOntoFile",
     kAllow,
     Op::kMove,
     "dir",
     "b.txt",
     kReplace,
     ZELFS_ERR_ALREADY_EXISTS,
     {}},
    {"MoveOntoReadOnlyFile",
     kAllow,
     Op::kMove,
     "a.txt",
     "ro.txt",
     kReplace,
     ZELFS_ERR_PERMISSION_DENIED,
     {}},
    {"MoveUnknownFlag", kAllow, Op::kMove, "a.txt", "c.txt", 2, ZELFS_ERR_INVALID_ARGUMENT, {}},
    {"MoveNegativeFlags", kAllow, Op::kMove, "a.txt", "c.txt", -1, ZELFS_ERR_INVALID_ARGUMENT, {}},
    // Copying.
    {"Copy", kAllow, Op::kCopy, "a.txt", "c.txt", 0, ZELFS_OK, {{"root/c.txt", "alpha"}}},
    {"CopyReplacing",
     kAllow,
     Op::kCopy,
     "a.txt",
     "b.txt",
     kReplace,
     ZELFS_OK,
     {{"root/b.txt", "alpha"}}},
    {"CopyReadOnlySource",
     kAllow,
     Op::kCopy,
     "ro.txt",
     "dir/c.txt",
     0,
     ZELFS_OK,
     {{"root/dir/c.txt", "locked"}}},
    {"CopyWithoutReplacing", kAllow, Op::kCopy, "a.txt", "b.txt", 0, ZELFS_ERR_ALREADY_EXISTS, {}},
    {"CopyDirectory", kAllow, Op::kCopy, "dir", "copy", 0, ZELFS_ERR_IS_A_DIRECTORY, {}},
    {"CopyOntoDirectory",
     kAllow,
     Op::kCopy,
     "a.txt",
     "empty",
     kReplace,
     ZELFS_ERR_IS_A_DIRECTORY,
     {}},
    {"CopyOntoReadOnlyFile",
     kAllow,
     Op::kCopy,
     "a.txt",
     "ro.txt",
     kReplace,
     ZELFS_ERR_PERMISSION_DENIED,
     {}},
    {"CopyMissingSource", kAllow, Op::kCopy, "missing.txt", "c.txt", 0, ZELFS_ERR_NOT_FOUND, {}},
    {"CopyMakesNoParents", kAllow, Op::kCopy, "a.txt", "new/c.txt", 0, ZELFS_ERR_NOT_FOUND, {}},
    {"CopyUnknownFlag", kAllow, Op::kCopy, "a.txt", "c.txt", 0x10, ZELFS_ERR_INVALID_ARGUMENT, {}},
    // A confined handle: nothing outside is named, by text.
    {"ConfinedDeleteOutside",
     kConfined,
     Op::kDeleteFile,
     "../outside/secret.txt",
     nullptr,
     0,
     ZELFS_ERR_OUTSIDE_ROOT,
     {}},
    {"ConfinedDeleteDirectoryOutside",
     kConfined,
     Op::kDeleteDirectory,
     "dir/../../outside",
     nullptr,
     0,
     ZELFS_ERR_OUTSIDE_ROOT,
     {}},
    {"ConfinedRenameOut",
     kConfined,
     Op::kRename,
     "a.txt",
     "../outside/a.txt",
     0,
     ZELFS_ERR_OUTSIDE_ROOT,
     {}},
    {"ConfinedMoveIn",
     kConfined,
     Op::kMove,
     "../outside/secret.txt",
     "s.txt",
     kReplace,
     ZELFS_ERR_OUTSIDE_ROOT,
     {}},
    {"ConfinedCopyIn",
     kConfined,
     Op::kCopy,
     "../outside/secret.txt",
     "s.txt",
     0,
     ZELFS_ERR_OUTSIDE_ROOT,
     {}},
    {"ConfinedCopyOut",
     kConfined,
     Op::kCopy,
     "a.txt",
     "../outside/a.txt",
     0,
     ZELFS_ERR_OUTSIDE_ROOT,
     {}},
    {"ConfinedInsideWorks",
     kConfined,
     Op::kMove,
     "dir/../a.txt",
     "dir/a.txt",
     0,
     ZELFS_OK,
     {{"root/a.txt", kGone}, {"root/dir/a.txt", "alpha"}}},
    // Without regard to case, each level's existing variant is found.
    {"IgnoringCaseDelete",
     kIgnoreCase,
     Op::kDeleteFile,
     "MIXED/case.TXT",
     nullptr,
     0,
     ZELFS_OK,
     {{"root/Mixed/Case.txt", kGone}}},
    {"IgnoringCaseRename",
     kIgnoreCase,
     Op::kRename,
     "A.TXT",
     "mixed/c.txt",
     0,
     ZELFS_OK,
     {{"root/a.txt", kGone}, {"root/Mixed/c.txt", "alpha"}}},
    {"IgnoringCaseRenameOntoVariant",
     kIgnoreCase,
     Op::kRename,
     "a.txt",
     "B.TXT",
     0,
     ZELFS_ERR_ALREADY_EXISTS,
     {}},
    {"IgnoringCaseMoveDirectoryOntoItself",
     kIgnoreCase,
     Op::kMove,
     "dir/",
     "dir/",
     kReplace,
     ZELFS_ERR_IS_A_DIRECTORY,
     {}},
    {"IgnoringCaseCopy",
     kIgnoreCase,
     Op::kCopy,
     "mixed/CASE.txt",
     "A.txt",
     kReplace,
     ZELFS_OK,
     {{"root/a.txt", "case"}}},
    {"ConfinedIgnoringCase",
     kConfined | ZELFS_MATCH_CASE_INSENSITIVE,
     Op::kDeleteDirectory,
     "EMPTY",
     nullptr,
     0,
     ZELFS_OK,
     {{"root/empty", kGone}}},
};

// Holds no state, since each test makes its own Tree. The table's tests run under the suite name
// AllowingChanges/Changes, which keeps them apart from the plain Changes tests further down.
class Changes : public ::testing::TestWithParam<Case> {};

// Takes the tree's contents before the call, edits that map as the row says, makes the call, and
// compares the map with what is then on disk.
TEST_P(Changes, GiveTheirResultCodeAndChangeOnlyWhatTheySay) {
  const Case& row = GetParam();
  Tree tree;
  // Covers all of base/, so a change in outside/ fails the comparison as surely as one under
  // root/.
  std::map<std::string, std::string> expected = tree.base.Contents();
  for (const auto& [path, bytes] : row.changes) {
    // Compares pointers, not text: only the null marker erases a path. Any string, an empty one
    // included, adds the path or replaces its bytes.
    if (bytes == kGone)
      expected.erase(path);
    else
      expected[path] = bytes;
  }
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), row.handleFlags));
  // Stops the test here if the open failed, so no null handle goes into the call.
  ASSERT_TRUE(dir);
  // Without this, a call that failed but set no code could pass on a matching code left over from
  // earlier.
  zelfsOpenDir(nullptr);  // leaves a code no case expects
  const zelfsBool done = Call(dir.get(), row);
  // Success has to be exactly 1, not merely nonzero.
  EXPECT_EQ(done, row.code == ZELFS_OK ? 1 : 0);
  // The last error is compared only after a failure. The table makes no demand on its value after
  // a success.
  if (row.code != ZELFS_OK) {
    EXPECT_EQ(zelfsGetLastError(), row.code);
  }
  // Closed before the comparison, so the tree is judged as it stands once the handle is gone as
  // well.
  CloseNow(dir);
  // Comparing whole maps catches what a row doesn't mention: an extra file, a missing one, or
  // altered bytes anywhere in the tree.
  EXPECT_EQ(tree.base.Contents(), expected);
}

// Makes one test per row and ends its name with the row's own, as in
// AllowingChanges/Changes.GiveTheirResultCodeAndChangeOnlyWhatTheySay/DeleteFile. GoogleTest
// requires these names to be unique and made of letters, digits and underscores, so a new row's
// name must be too.
INSTANTIATE_TEST_SUITE_P(AllowingChanges, Changes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Each call has one null among otherwise usable arguments, so the refusal can only be due to that
// null.
TEST(Changes, NullArgumentsAreInvalid) {
  Tree tree;
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), kAllow));
  ASSERT_TRUE(dir);
  // The library call is evaluated as an argument, before this body runs. The code read here is
  // therefore the one that call left, with no other library call in between.
  const auto expectInvalid = [](zelfsBool result, const char* what) {
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT) << what;
  };
  expectInvalid(zelfsDeleteFile(dir.get(), nullptr), "delete null");
  expectInvalid(zelfsDeleteFile(nullptr, "a.txt"), "delete null handle");
  expectInvalid(zelfsDeleteDirectory(dir.get(), nullptr), "delete directory null");
  expectInvalid(zelfsRenameFile(dir.get(), "a.txt", nullptr), "rename null target");
  expectInvalid(zelfsMoveFile(dir.get(), nullptr, "c.txt", 0), "move null source");
  expectInvalid(zelfsCopyFile(nullptr, "a.txt", "c.txt", 0), "copy null handle");
  expectInvalid(zelfsResize(nullptr, 1), "resize null");
  CloseNow(dir);
  // Three of the calls above name a.txt next to a null argument. It must still be there with its
  // bytes.
  EXPECT_EQ(tree.base.ReadFile("root/a.txt"), "alpha");
}

// Each copy is written beside its target and renamed in: nothing else is
// left in the directory, and a listing through the handle shows only the
// names the host made.
TEST(Changes, CopyLeavesNoTemporaryBehind) {
  Tree tree;
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), kAllow));
  ASSERT_TRUE(dir);
  std::string big(300 * 1024, 'x');  // more than one chunk of the copy
  // Puts a letter at every 997th byte. As 997 leaves 9 when divided by 26, the letters run a, j,
  // s, b and so on, and the pattern repeats only after 26 * 997 = 25922 bytes. A chunk copied
  // twice or out of place then shows, where a plain run of x would hide it.
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  tree.base.WriteFile("root/big.bin", big);
  // The three copies share one target: first a new name, then a short file over a long one, then
  // the long one again over the short.
  ASSERT_TRUE(zelfsCopyFile(dir.get(), "big.bin", "dir/big.bin", 0));
  // Puts 5 bytes over 307200, so any tail kept from the old file would show in the next check.
  ASSERT_TRUE(zelfsCopyFile(dir.get(), "a.txt", "dir/big.bin", kReplace));
  EXPECT_EQ(tree.base.ReadFile("root/dir/big.bin"), "alpha");
  ASSERT_TRUE(zelfsCopyFile(dir.get(), "big.bin", "dir/big.bin", kReplace));
  EXPECT_EQ(tree.base.ReadFile("root/dir/big.bin"), big);
  std::vector<std::string> names;
  // Reads the directory from the file system and not through the handle, so a leftover shows even
  // if the library's own listings were to skip it.
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(tree.root + "/dir")))
    names.push_back(zelfs_test::Utf8(entry.path().filename()));
  // Sorted because a directory iterator promises no order. inner.txt was there from the start, and
  // big.bin is the only name the copies may add.
  EXPECT_EQ(zelfs_test::Sorted(names), (std::vector<std::string>{"big.bin", "inner.txt"}));
}

// Resize sets the size of a file open for writing through a handle that
// allows changes; the position stays where it was.
TEST(Changes, ResizeCutsAndExtendsAWritingRecord) {
  Tree tree;
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), kAllow));
  ASSERT_TRUE(dir);
  zelfs::File file(zelfsCreateFileIndir(dir.get(), "a.txt", 3));  // rb+
  ASSERT_TRUE(file);
  // The file now reads "ALpha" and the position is 2.
  ASSERT_EQ(zelfsWrite(file.get(), "AL", 2), 2);
  // Cuts "ALpha" to "ALp". The position of 2 still lies inside the file, one byte before its end.
  ASSERT_TRUE(zelfsResize(file.get(), 3));
  EXPECT_EQ(zelfsTell(file.get()), 2);
  char buffer[16] = {};
  // Asks for 16 bytes and gets the single one left between position 2 and size 3.
  EXPECT_EQ(zelfsRead(file.get(), buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 'p');
  // Grows the file from 3 bytes to 6, and the three new bytes must read as zeros. The refused size
  // of -1 that follows must leave these 6 in place.
  ASSERT_TRUE(zelfsResize(file.get(), 6));
  EXPECT_FALSE(zelfsResize(file.get(), -1));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  // Closed first, so that whatever the record still holds has been written before the file is read
  // from outside.
  CloseNow(file);
  // The length is given because a string built from the literal alone would end at its first zero
  // byte and hold just "ALp".
  EXPECT_EQ(tree.base.ReadFile("root/a.txt"), std::string("ALp\0\0\0", 6));

  // Reading records, and handles without the flag, still refuse.
  zelfs::File reading(zelfsCreateFileIndir(dir.get(), "b.txt", 0));
  ASSERT_TRUE(reading);
  // Size 1 would be valid in itself and would cut "beta" to "b", so the last check of this test
  // would notice a refusal that had cut the file anyway.
  EXPECT_FALSE(zelfsResize(reading.get(), 1));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_SUPPORTED);
  CloseNow(reading);
  CloseNow(dir);
  EXPECT_EQ(tree.base.ReadFile("root/b.txt"), "beta");
}

// A cut drops what a read has buffered beyond the new end: the next read
// sees the file as it now is.
TEST(Changes, ResizeCutsWhatAReadHasBuffered) {
  Tree tree;
  // 6000 bytes of x and a tail of 23 other characters, 6023 in all. The cuts below leave only x in
  // the file, so any tail character read later would be stale.
  tree.base.WriteFile("root/long.txt", std::string(6000, 'x') + "0123456789abcdefghijklm");
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), kAllow));
  ASSERT_TRUE(dir);
  zelfs::File file(zelfsCreateFileIndir(dir.get(), "long.txt", 3));  // rb+
  ASSERT_TRUE(file);
  ASSERT_EQ(zelfsSeek(file.get(), 8, 1), 0);
  // Cuts 6023 bytes to 23, with the position at 8 and well inside what remains.
  ASSERT_TRUE(zelfsResize(file.get(), 23));
  char buffer[16] = {};
  // Reads bytes 8 to 17 and leaves the position at 18. The 5 bytes from there to the end at 23 may
  // now sit in a buffer.
  ASSERT_EQ(zelfsRead(file.get(), buffer, 10), 10);
  ASSERT_TRUE(zelfsResize(file.get(), 2));
  // The position stays at 8 + 10 = 18, although the file now ends at 2.
  EXPECT_EQ(zelfsTell(file.get()), 18);
  // If the buffered bytes had survived the cut, this would return up to 5 of them instead of 0.
  EXPECT_EQ(zelfsRead(file.get(), buffer, sizeof buffer), 0);
  CloseNow(file);
  CloseNow(dir);
  EXPECT_EQ(tree.base.ReadFile("root/long.txt"), "xx");
}

// Ignoring case, a rename to the source's own name in another case changes
// the name's case, as a rename does on Windows, instead of finding the
// source in its way. (Wine keeps the old case and says it worked, so there
// only the success and the single entry are checked.)
TEST(Changes, IgnoringCaseARenameMayChangeOnlyTheCase) {
  Tree tree;
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), kIgnoreCase));
  ASSERT_TRUE(dir);
  // Both spellings lead to the same file, which is what lets this through. In the table,
  // IgnoringCaseRenameOntoVariant names a different file with B.TXT and is refused.
  ASSERT_TRUE(zelfsRenameFile(dir.get(), "mixed/case.txt", "MIXED/CASE.txt"));
  std::vector<std::string> names;
  // The directory is still opened as Mixed: the target's MIXED only has to match it, and just the
  // last part of the path takes the new case.
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(tree.root + "/Mixed")))
    names.push_back(zelfs_test::Utf8(entry.path().filename()));
  // One entry shows the file was renamed and not copied. The assertion also guards the uses of
  // names[0] below.
  ASSERT_EQ(names.size(), 1u);
#ifndef _WIN32
  EXPECT_EQ(names[0], "CASE.txt");
#endif
  // Uses the name as found, so the check holds whether or not the case was changed.
  EXPECT_EQ(tree.base.ReadFile("root/Mixed/" + names[0]), "case");
}

#ifndef _WIN32
// Links leading out of a confined root are refused as sources and targets,
// on the way and at the end; what lies outside stays as it was.
TEST(Changes, ConfinedRefusesLinksLeadingOut) {
  Tree tree;
  // A relative link is resolved from the directory that holds it, so "../outside" in root/ leads
  // to base/outside.
  ASSERT_EQ(symlink("../outside", (tree.root + "/out").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret.txt", (tree.root + "/secret").c_str()), 0);
  // Taken after the links are made, so they are part of what has to stay the same.
  const auto before = tree.base.Contents();
  zelfs::Dir dir(zelfsOpenDirEx(tree.root.c_str(), kConfined));
  ASSERT_TRUE(dir);
  const auto expectOutside = [](zelfsBool result, const char* what) {
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_OUTSIDE_ROOT) << what;
  };
  expectOutside(zelfsDeleteFile(dir.get(), "out/secret.txt"), "delete through a link");
  // The link itself lies inside the root, but it leads out, so even deleting it by name is
  // refused.
  expectOutside(zelfsDeleteFile(dir.get(), "secret"), "delete a link leading out");
  expectOutside(zelfsRenameFile(dir.get(), "a.txt", "out/a.txt"), "rename through a link");
  expectOutside(zelfsMoveFile(dir.get(), "out/secret.txt", "s.txt", kReplace), "move in");
  expectOutside(zelfsCopyFile(dir.get(), "secret", "s.txt", 0), "copy a link leading out");
  expectOutside(zelfsCopyFile(dir.get(), "a.txt", "out/a.txt", 0), "copy through a link");
  expectOutside(zelfsDeleteDirectory(dir.get(), "out"), "delete a link to a directory outside");
  CloseNow(dir);
  // One comparison covers all seven refused calls: the secret is still in place, no s.txt has
  // appeared in root/, and no a.txt in outside/.
  EXPECT_EQ(tree.base.Contents(), before);
}
#endif

}  // namespace
