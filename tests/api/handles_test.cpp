// Directory handles through the exports: opening, the existence questions,
// and handles on one directory side by side. The store changes a handle
// refuses are refused_test.cpp's, null and empty arguments
// bad_input_test.cpp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::CloseNow;
using zelfs_test::Opened;
using zelfs_test::TempDir;

/// A value no answer can take, to see whether an answer was written.
constexpr zelfsBool kUntouched = 0x5A;

TEST(OpenDir, OpensAnExistingDirectoryHoweverItIsWritten) {
  TempDir tmp;
  tmp.MakeDir("données/жук");
  const std::string dir = tmp / "données/жук";
  const std::string forms[] = {
      dir, dir + "/", dir + ":", Backslashed(dir), Backslashed(dir) + "\\", dir + "//",
  };
  for (const std::string& form : forms) {
    zelfs::Dir handle(zelfsOpenDir(form.c_str()));
    EXPECT_TRUE(handle) << form;
  }
}

TEST(OpenDir, RefusesWhatIsNotAnExistingDirectory) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("café.txt", "x");
  const std::string forms[] = {
      ":",
      tmp / "café.txt",
      tmp / "café.txt/",
      tmp / "missing",
      tmp / "missing/",
      tmp / "données::",  // one ':' is dropped, not two
  };
  for (const std::string& form : forms) {
    EXPECT_FALSE(Opened(zelfsOpenDir(form.c_str()))) << form;
  }
  EXPECT_EQ(tmp.Tree(), (std::vector<std::string>{"café.txt", "données"}));
}

TEST(ExistenceQuestions, AnswerForTheSystemPathAsGiven) {
  TempDir root;
  TempDir work;
  root.WriteFile("café.txt", "r");
  root.MakeDir("données");
  work.WriteFile("жук.txt", "w");
  work.MakeDir("cwd-dir");
  zelfs::Dir dir(zelfsOpenDir(root.path().c_str()));
  ASSERT_TRUE(dir);
  zelfs_test::CurrentDirGuard cwd(work.path());

  const struct {
    std::string path;
    zelfsBool isFile;
    zelfsBool isDirectory;
  } cases[] = {
      {root / "café.txt", 1, 0},
      {Backslashed(root / "café.txt"), 1, 0},
      {root / "données", 0, 1},
      {root / "données/", 0, 1},
      {Backslashed(root / "données") + "\\", 0, 1},
      {root / "missing", 0, 0},
      {root / "café.txt/", 0, 0},
      {"café.txt", 0, 0},  // not joined to the handle's root...
      {"données", 0, 0},
      {"жук.txt", 1, 0},  // ...but taken from the current directory
      {"cwd-dir", 0, 1},
  };
  for (const auto& c : cases) {
    zelfsBool answer = kUntouched;
    EXPECT_EQ(zelfsIsFileExist(dir.get(), c.path.c_str(), &answer), 1) << c.path;
    EXPECT_EQ(answer, c.isFile) << c.path;
    answer = kUntouched;
    EXPECT_EQ(zelfsIsDirectoryExist(dir.get(), c.path.c_str(), &answer), 1) << c.path;
    EXPECT_EQ(answer, c.isDirectory) << c.path;
  }
}

// What the system's own call says of a path, its backslashes read as '/'
// as the library reads them: 'f' a file, 'd' a directory, '-' nothing.
char SystemSays(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(zelfs_test::FsPath(path).wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return '-';
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 'd' : 'f';
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return '-';
  return S_ISDIR(info.st_mode) ? 'd' : 'f';
#endif
}

// Every form a path may take answers as the system's own call answers it:
// Windows drops trailing dots and spaces, resolves "." and ".." in the
// text, ignores case, and reads device names and streams its own way before
// it asks the disk; POSIX takes the text as written. Names that only begin
// as a device's do are files like any other.
TEST(ExistenceQuestions, AnswerEveryFormAsTheSystemReadsIt) {
  TempDir root;
  root.WriteFile("café.txt", "r");
  root.WriteFile("console.txt", "c");
  root.MakeDir("données");
  root.MakeDir("auxiliaire");
  zelfs::Dir dir(zelfsOpenDir(root.path().c_str()));
  ASSERT_TRUE(dir);
  const std::string drive = root.path().substr(0, root.path().find('/') + 1);  // "X:/" or "/"

  std::vector<std::string> paths = {drive, root.path(), root.path() + "/", root.path() + "//"};
  for (const char* rel : {"café.txt",
                          "café.txt.",
                          "café.txt ",
                          "café.txt. .",
                          "CAFÉ.TXT",
                          "Café.Txt",
                          "./café.txt",
                          "données/../café.txt",
                          "missing/../café.txt",
                          "données//../café.txt",
                          "données/.",
                          "données/./",
                          "données.",
                          "données ",
                          "DONNÉES",
                          "données/..",
                          "console.txt",
                          "CONSOLE.TXT.",
                          "auxiliaire",
                          "auxiliaire/",
                          "NUL",
                          "nul.txt",
                          "con",
                          "COM1",
                          "lpt9.log",
                          "café.txt::$DATA",
                          "café.txt:flux",
                          "café.txt/",
                          "caf*.txt",
                          "café.tx?",
                          "missing",
                          "données/missing",
                          "café.txt/missing"}) {
    paths.push_back(root / rel);
    paths.push_back(Backslashed(root / rel));
  }
  for (const std::string& path : paths) {
    const char expected = SystemSays(path);
    zelfsBool isFile = kUntouched, isDirectory = kUntouched;
    EXPECT_EQ(zelfsIsFileExist(dir.get(), path.c_str(), &isFile), 1) << path;
    EXPECT_EQ(zelfsIsDirectoryExist(dir.get(), path.c_str(), &isDirectory), 1) << path;
    EXPECT_EQ(isFile, expected == 'f') << path;
    EXPECT_EQ(isDirectory, expected == 'd') << path;
  }
#ifdef _WIN32
  // Windows' own readings, so that the table above holds them: a name as
  // written (not only as the system might read it) must exist.
  EXPECT_EQ(SystemSays(root / "café.txt."), 'f');
  EXPECT_EQ(SystemSays(root / "CAFÉ.TXT"), 'f');
  EXPECT_EQ(SystemSays(root / "missing/../café.txt"), 'f');
  EXPECT_EQ(SystemSays(root / "données "), 'd');
#endif
}

// Closing a handle leaves the directory itself alone, and the same directory
// can be opened by several handles at once.
TEST(OpenDir, HandlesAreIndependent) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  zelfs::Dir first(zelfsOpenDir(tmp.path().c_str()));
  zelfs::Dir second(zelfsOpenDir(tmp.path().c_str()));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
  CloseNow(first);
  zelfsBool answer = kUntouched;
  EXPECT_EQ(zelfsIsFileExist(second.get(), (tmp / "café.txt").c_str(), &answer), 1);
  EXPECT_EQ(answer, 1);
  CloseNow(second);
  EXPECT_EQ(tmp.Tree(), std::vector<std::string>{"café.txt"});
}

}  // namespace
