// The last-error code: one row per failure situation, with the call's
// failure result and the code it must leave. The same table runs natively
// and under Wine, so each situation gives one code on both platforms. (The
// codes of opens in the modes that select nothing, and of reading modes on
// missing files and parents, and of failed seeks, are checked for every kind
// of stream in streams_test.cpp; those of the refused operations in
// refused_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/mounts.h"
#include "support/records.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::CloseNow;
using zelfs_test::Mounted;
using zelfs_test::TempDir;
using zelfs_test::UniqueName;

// A tree with a file, a directory, a handle on it, a mount of it and a record
// of each kind.
struct Env {
  TempDir tmp;
  DirHandle* dir = nullptr;
  OpenRecord* file = nullptr;     // café.txt, read-only
  OpenRecord* listing = nullptr;  // the root, fresh: no current entry
  std::string mount = UniqueName("erreurs");
  StreamStub* stub = nullptr;        // café.txt through the mount
  OpenRecord* writer = nullptr;      // écrit.txt, write-only
  StreamStub* writerStub = nullptr;  // talon.txt, append-only

  Env() {
    tmp.WriteFile("café.txt", "contenu");
    tmp.MakeDir("жук");
    dir = zelfsOpenDir(tmp.path().c_str());
    file = zelfsCreateFileIndir(dir, "café.txt", 0);
    writer = zelfsCreateFileIndir(dir, "écrit.txt", 1);
    listing = zelfsCreateEnumIndir(dir, "");
    zelFSMountPath(mount.c_str(), tmp.path().c_str());
    stub = zelFSCreateStub((mount + "café.txt").c_str(), 0);
    writerStub = zelFSCreateStub((mount + "talon.txt").c_str(), 2);
  }
  ~Env() {
    zelFSDeleteStub(writerStub);
    zelfsCloseFile(writer);
    zelFSDeleteStub(stub);
    zelFSUnmountPath(mount.c_str());
    zelfsCloseEnum(listing);
    zelfsCloseFile(file);
    zelfsCloseDir(dir);
  }
  std::string operator/(const char* rel) const { return tmp / rel; }
  std::string In(const char* rest) const { return mount + rest; }
};

// A pointer result as 1 (made, and released again here) or 0.
template <class Handle>
std::int64_t Made(Handle* made) {
  return zelfs_test::Opened(made);
}

struct Situation {
  const char* what;
  std::function<std::int64_t(Env&)> call;
  std::int64_t failure;  // the result the call must give
  std::int32_t code;     // the code it must leave
};

const Situation kSituations[] = {
    // Directory handles.
    {"open-dir null", [](Env&) { return Made(zelfsOpenDir(nullptr)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"open-dir empty", [](Env&) { return Made(zelfsOpenDir("")); }, 0, ZELFS_ERR_INVALID_ARGUMENT},
    {"open-dir missing", [](Env& e) { return Made(zelfsOpenDir((e / "manquant").c_str())); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"open-dir a file", [](Env& e) { return Made(zelfsOpenDir((e / "café.txt").c_str())); }, 0,
     ZELFS_ERR_NOT_A_DIRECTORY},
    {"open-dir below a file", [](Env& e) { return Made(zelfsOpenDir((e / "café.txt/").c_str())); },
     0, ZELFS_ERR_NOT_FOUND},
    {"is-file no handle",
     [](Env&) {
       zelfsBool answer;
       return std::int64_t{zelfsIsFileExist(nullptr, "a", &answer)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"is-directory no answer pointer",
     [](Env& e) { return std::int64_t{zelfsIsDirectoryExist(e.dir, "a", nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"delete-file no handle", [](Env&) { return std::int64_t{zelfsDeleteFile(nullptr, "a")}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    // Opening files inside a handle.
    {"open missing for reading",
     [](Env& e) { return Made(zelfsCreateFileIndir(e.dir, "manquant.txt", 0)); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"open missing for update",
     [](Env& e) { return Made(zelfsCreateFileIndir(e.dir, "manquant.txt", 3)); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"open a directory for reading",
     [](Env& e) { return Made(zelfsCreateFileIndir(e.dir, "жук", 0)); }, 0,
     ZELFS_ERR_IS_A_DIRECTORY},
    {"open a directory for writing",
     [](Env& e) { return Made(zelfsCreateFileIndir(e.dir, "жук", 1)); }, 0,
     ZELFS_ERR_IS_A_DIRECTORY},
    {"open an empty path", [](Env& e) { return Made(zelfsCreateFileIndir(e.dir, "", 1)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"open with no handle", [](Env&) { return Made(zelfsCreateFileIndir(nullptr, "x", 1)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"write below a file",
     [](Env& e) { return Made(zelfsCreateFileIndir(e.dir, "café.txt/a/b.txt", 1)); }, 0,
     ZELFS_ERR_NOT_FOUND},
    // Opening files by path.
    {"open-by-path empty", [](Env&) { return Made(zelfsCreateFile("", 0)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"open-by-path no separator", [](Env&) { return Made(zelfsCreateFile("nulle-part", 0)); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"open-by-path a directory",
     [](Env& e) { return Made(zelfsCreateFile((e / "жук/").c_str(), 0)); }, 0,
     ZELFS_ERR_IS_A_DIRECTORY},
    {"open-by-path missing container",
     [](Env& e) { return Made(zelfsCreateFile((e / "manquant:x.txt").c_str(), 1)); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"open-by-path a file as container",
     [](Env& e) { return Made(zelfsCreateFile((e / "café.txt:x.txt").c_str(), 1)); }, 0,
     ZELFS_ERR_NOT_A_DIRECTORY},
    // File records.
    {"read no record",
     [](Env&) {
       char buffer[4];
       return std::int64_t{zelfsRead(nullptr, buffer, 4)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"read a listing record",
     [](Env& e) {
       char buffer[4];
       return std::int64_t{zelfsRead(e.listing, buffer, 4)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"read into no buffer", [](Env& e) { return std::int64_t{zelfsRead(e.file, nullptr, 4)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"read a write-only record",
     [](Env& e) {
       char buffer[4];
       return std::int64_t{zelfsRead(e.writer, buffer, 4)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"stub read a write-only stream",
     [](Env& e) {
       char buffer[4];
       return std::int64_t{e.writerStub->read(e.writerStub->stream, buffer, 4)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"write a count of 0", [](Env& e) { return std::int64_t{zelfsWrite(e.file, "x", 0)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"tell no record", [](Env&) { return std::int64_t{zelfsTell(nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"end-of-file no record", [](Env&) { return std::int64_t{zelfsError(nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"flush no record", [](Env&) { return std::int64_t{zelfsFlushFile(nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"flush a listing record", [](Env& e) { return std::int64_t{zelfsFlushFile(e.listing)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"checked close no record", [](Env&) { return std::int64_t{zelfsCloseFileChecked(nullptr)}; },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    // Listings.
    {"list missing", [](Env& e) { return Made(zelfsCreateEnumIndir(e.dir, "manquant/")); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"list a file", [](Env& e) { return Made(zelfsCreateEnumIndir(e.dir, "café.txt")); }, 0,
     ZELFS_ERR_NOT_A_DIRECTORY},
    {"list a file followed by '/'",
     [](Env& e) { return Made(zelfsCreateEnumIndir(e.dir, "café.txt/")); }, 0,
     ZELFS_ERR_NOT_A_DIRECTORY},
    {"list-by-path a file", [](Env& e) { return Made(zelfsCreateEnum((e / "café.txt").c_str())); },
     0, ZELFS_ERR_NOT_A_DIRECTORY},
    {"list-by-path a file followed by '/'",
     [](Env& e) { return Made(zelfsCreateEnum((e / "café.txt/").c_str())); }, 0,
     ZELFS_ERR_NOT_A_DIRECTORY},
    {"list no path", [](Env& e) { return Made(zelfsCreateEnumIndir(e.dir, nullptr)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"list-by-path empty", [](Env&) { return Made(zelfsCreateEnum("")); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"list-by-path missing",
     [](Env& e) { return Made(zelfsCreateEnum((e / "manquant/").c_str())); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"move-next a file record", [](Env& e) { return std::int64_t{zelfsMoveNext(e.file)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"name with no current entry",
     [](Env& e) {
       char* name = nullptr;
       return std::int64_t{zelfsGetName(e.listing, &name)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"full name into nowhere",
     [](Env& e) { return std::int64_t{zelfsGetFullName(e.listing, nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"is-directory no record", [](Env&) { return std::int64_t{zelfsIsDirectory(nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    // The namespace.
    {"translate null", [](Env&) { return std::int64_t{zelFSZelToSyspath(nullptr, nullptr, 0)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"translate an unknown name",
     [](Env&) { return std::int64_t{zelFSZelToSyspath("pas-monté:x", nullptr, 0)}; }, 0,
     ZELFS_ERR_NOT_MOUNTED},
    {"translate no name", [](Env&) { return std::int64_t{zelFSZelToSyspath("x", nullptr, 0)}; }, 0,
     ZELFS_ERR_NOT_MOUNTED},
    {"translate a negative length",
     [](Env& e) {
       char buffer[8];
       return std::int64_t{zelFSZelToSyspath(e.In("a").c_str(), buffer, -1)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"translate into no buffer",
     [](Env& e) { return std::int64_t{zelFSZelToSyspath(e.In("a").c_str(), nullptr, 8)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"make a directory that exists",
     [](Env& e) { return std::int64_t{zelFSCreateDirectory((e / "жук").c_str())}; }, 0,
     ZELFS_ERR_ALREADY_EXISTS},
    {"make a directory over a file",
     [](Env& e) { return std::int64_t{zelFSCreateDirectory((e / "café.txt").c_str())}; }, 0,
     ZELFS_ERR_ALREADY_EXISTS},
    {"make a directory whose parent is missing",
     [](Env& e) { return std::int64_t{zelFSCreateDirectory((e / "manquant/x").c_str())}; }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"make a directory, null", [](Env&) { return std::int64_t{zelFSCreateDirectory(nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    // Stubs.
    {"stub null", [](Env&) { return Made(zelFSCreateStub(nullptr, 0)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"stub an unknown name", [](Env&) { return Made(zelFSCreateStub("pas-monté:x", 0)); }, 0,
     ZELFS_ERR_NOT_MOUNTED},
    {"stub the mount itself", [](Env& e) { return Made(zelFSCreateStub(e.In("").c_str(), 0)); }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"stub missing", [](Env& e) { return Made(zelFSCreateStub(e.In("manquant").c_str(), 0)); }, 0,
     ZELFS_ERR_NOT_FOUND},
    {"stub a directory", [](Env& e) { return Made(zelFSCreateStub(e.In("жук").c_str(), 1)); }, 0,
     ZELFS_ERR_IS_A_DIRECTORY},
    {"stub read no stream",
     [](Env& e) {
       char buffer[4];
       return std::int64_t{e.stub->read(nullptr, buffer, 4)};
     },
     0, ZELFS_ERR_INVALID_ARGUMENT},
    {"stub seek no stream", [](Env& e) { return std::int64_t{e.stub->seek(nullptr, 0, 0)}; }, -1,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"stub flush null", [](Env&) { return std::int64_t{zelFSFlushStub(nullptr)}; }, 0,
     ZELFS_ERR_INVALID_ARGUMENT},
    {"stub checked delete null", [](Env&) { return std::int64_t{zelFSDeleteStubChecked(nullptr)}; },
     0, ZELFS_ERR_INVALID_ARGUMENT},
};

// Leaves a code other than want, so the row shows the call set its own.
void Prime(std::int32_t want) {
  if (want == ZELFS_ERR_NOT_MOUNTED)
    zelfsOpenDir(nullptr);
  else
    zelFSUnmountPath("jamais-monté:");
  ASSERT_NE(zelfsGetLastError(), want);
}

TEST(LastError, EachSituationGivesItsFailureResultAndCode) {
  Env e;
  ASSERT_NE(e.file, nullptr);
  ASSERT_NE(e.listing, nullptr);
  ASSERT_NE(e.stub, nullptr);
  for (const Situation& s : kSituations) {
    SCOPED_TRACE(s.what);
    Prime(s.code);
    EXPECT_EQ(s.call(e), s.failure);
    EXPECT_EQ(zelfsGetLastError(), s.code) << zelfsGetErrorText(zelfsGetLastError());
  }
}

TEST(LastError, SuccessLeavesTheCodeAlone) {
  Env e;
  zelFSUnmountPath("jamais-monté:");
  ASSERT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
  char buffer[16];
  zelfsBool answer = 0;
  EXPECT_TRUE(Made(zelfsOpenDir(e.tmp.path().c_str())));
  EXPECT_TRUE(zelfsIsFileExist(e.dir, (e / "manquant").c_str(), &answer));
  EXPECT_EQ(zelfsRead(e.file, buffer, sizeof buffer), 7);  // a short read at the end
  EXPECT_EQ(zelfsSeek(e.file, 0, 0), 0);
  EXPECT_EQ(e.stub->read(e.stub->stream, buffer, 4), 4);
  while (zelfsMoveNext(e.listing)) {
  }  // the end of a listing is no failure
  EXPECT_TRUE(Made(zelFSCreateStub(e.In("nouveau/x.txt").c_str(), 1)));
  EXPECT_GT(zelFSZelToSyspath(e.In("a").c_str(), nullptr, 0), 0);
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
}

// Calls that succeed after a step of theirs failed: a question whose "no" is
// the answer (is the target there yet, is the path inside the root), a first
// attempt made good (the parents made, the case found), a clean-up. None of
// those steps' codes reaches the host.
TEST(LastError, ASuccessLeavesTheCodeAloneWhateverItsStepsMet) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "contenu");
  tmp.MakeDir("vide");
  const std::uint32_t kChanges = ZELFS_ALLOW_CHANGES;
  const std::uint32_t kConfined = ZELFS_ALLOW_CHANGES | ZELFS_CONFINE_TO_ROOT;
  const std::uint32_t kAnyCase = ZELFS_ALLOW_CHANGES | ZELFS_MATCH_CASE_INSENSITIVE;
  const struct {
    const char* what;
    std::uint32_t flags;
    std::function<bool(DirHandle*)> call;
  } cases[] = {
      {"a copy to a new name", kChanges,
       [](DirHandle* d) { return zelfsCopyFile(d, "café.txt", "copie.txt", 0) != 0; }},
      {"a copy over a name not there", kChanges,
       [](DirHandle* d) {
         return zelfsCopyFile(d, "café.txt", "autre.txt", ZELFS_REPLACE_EXISTING) != 0;
       }},
      {"a move over a name not there", kConfined,
       [](DirHandle* d) {
         return zelfsCopyFile(d, "café.txt", "à-déplacer.txt", 0) &&
                zelfsMoveFile(d, "à-déplacer.txt", "déplacé.txt", ZELFS_REPLACE_EXISTING);
       }},
      {"a file made in levels not there", kChanges,
       [](DirHandle* d) { return Made(zelfsCreateFileIndir(d, "neuf/sous/жук.txt", 1)) != 0; }},
      {"a file made in levels not there, confined", kConfined,
       [](DirHandle* d) { return Made(zelfsCreateFileIndir(d, "neuf2/sous/жук.txt", 1)) != 0; }},
      {"a missing path asked about, confined", kConfined,
       [&tmp](DirHandle* d) {
         // The existence questions take a system path.
         zelfsBool answer = 1;
         return zelfsIsFileExist(d, (tmp / "manquant.txt").c_str(), &answer) && !answer;
       }},
      {"the facts of a name in another case", kAnyCase,
       [](DirHandle* d) {
         zelfsInfo info{};
         return zelfsGetInfo(d, "CAFÉ.TXT", &info) != 0;
       }},
      {"an empty directory listed", kChanges,
       [](DirHandle* d) {
         OpenRecord* listing = zelfsCreateEnumIndir(d, "vide/");
         bool named = false;
         while (listing && zelfsMoveNext(listing)) {
           char* name = nullptr;
           if (zelfsGetName(listing, &name)) {
             named = named || (std::string(name) != "." && std::string(name) != "..");
             zelfsFreeString(name);
           }
         }
         zelfsCloseEnum(listing);
         return listing != nullptr && !named;
       }},
      {"a new file saved safely", kChanges,
       [](DirHandle* d) {
         if (!zelfsBeginTrans(d)) return false;
         OpenRecord* file = zelfsCreateFileIndir(d, "sauvé.txt", 1);
         const bool written = file && zelfsWrite(file, "abc", 3) == 3;
         return zelfsCloseFileChecked(file) && written && zelfsCommitTrans(d);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DirHandle* dir = zelfsOpenDirEx(tmp.path().c_str(), c.flags);
    ASSERT_NE(dir, nullptr);
    zelFSUnmountPath("jamais-monté:");
    ASSERT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
    EXPECT_TRUE(c.call(dir));
    EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED) << zelfsGetErrorText(zelfsGetLastError());
    zelfsCloseDir(dir);
  }

  // A file made through the container form of a path that is not there yet.
  zelFSUnmountPath("jamais-monté:");
  EXPECT_TRUE(Made(zelfsCreateFile((tmp.path() + ":conteneur.txt").c_str(), 1)));
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
  EXPECT_TRUE(tmp.Exists("conteneur.txt"));
}

// A path ending in '/' names a directory. Opened as a file, in any mode and
// through any export, it opens and makes nothing, and the code says what is
// there: a file is not a directory, a directory is one, and a missing path
// is missing (no level of it is made).
TEST(LastError, APathEndingInSlashOpensNoFileInAnyMode) {
  Env e;
  const std::string confinedRoot = e.tmp.path();
  zelfs::Dir confined(zelfsOpenDirEx(confinedRoot.c_str(), ZELFS_CONFINE_TO_ROOT));
  ASSERT_TRUE(confined);
  const std::vector<std::string> before = e.tmp.Tree();
  struct Named {
    const char* rel;
    std::int32_t code;
  };
  for (const Named& named :
       {Named{"café.txt/", ZELFS_ERR_NOT_A_DIRECTORY}, Named{"жук/", ZELFS_ERR_IS_A_DIRECTORY},
        Named{"manquant/", ZELFS_ERR_NOT_FOUND}, Named{"manquant/plus/", ZELFS_ERR_NOT_FOUND}}) {
    for (std::int32_t mode = 0; mode < 6; ++mode) {
      SCOPED_TRACE(std::string(named.rel) + " mode " + std::to_string(mode));
      for (DirHandle* dir : {e.dir, confined.get()}) {
        Prime(named.code);
        EXPECT_EQ(Made(zelfsCreateFileIndir(dir, named.rel, mode)), 0);
        EXPECT_EQ(zelfsGetLastError(), named.code);
      }
      Prime(named.code);
      EXPECT_EQ(Made(zelFSCreateStub(e.In(named.rel).c_str(), mode)), 0);
      EXPECT_EQ(zelfsGetLastError(), named.code);
      Prime(named.code);
      EXPECT_EQ(Made(zelfsCreateFile((e.tmp.path() + ":" + named.rel).c_str(), mode)), 0);
      EXPECT_EQ(zelfsGetLastError(), named.code);
    }
  }
  // By its system path, a file followed by '/' is no directory to split at.
  Prime(ZELFS_ERR_NOT_A_DIRECTORY);
  EXPECT_EQ(Made(zelfsCreateFile((e / "café.txt/").c_str(), 0)), 0);
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_A_DIRECTORY);
  CloseNow(confined);
  EXPECT_EQ(e.tmp.Tree(), before);
}

// Ignoring case, what a path names in another case gives the code it gives
// in the right case: a directory opens in no mode, and is a directory.
TEST(LastError, ADirectoryInAnotherCaseIsADirectoryInEveryMode) {
  TempDir tmp;
  tmp.MakeDir("données");
  zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), ZELFS_MATCH_CASE_INSENSITIVE));
  ASSERT_TRUE(dir);
  for (const char* rel : {"données", "DONNÉES", "Données/"}) {
    for (std::int32_t mode = 0; mode < 6; ++mode) {
      SCOPED_TRACE(std::string(rel) + " mode " + std::to_string(mode));
      Prime(ZELFS_ERR_IS_A_DIRECTORY);
      EXPECT_EQ(Made(zelfsCreateFileIndir(dir.get(), rel, mode)), 0);
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_IS_A_DIRECTORY);
    }
  }
  CloseNow(dir);
  EXPECT_EQ(tmp.Tree(), std::vector<std::string>{"données"});
}

// An empty path names nothing: both questions answer "no" on every kind of
// handle, a confined one included, and set no code.
TEST(LastError, AnEmptyPathIsAnsweredNoOnEveryHandle) {
  TempDir tmp;
  for (std::uint32_t flags : {0u, ZELFS_MATCH_CASE_INSENSITIVE, ZELFS_CONFINE_TO_ROOT,
                              ZELFS_CONFINE_TO_ROOT | ZELFS_MATCH_CASE_INSENSITIVE}) {
    SCOPED_TRACE(flags);
    zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), flags));
    ASSERT_TRUE(dir);
    for (auto ask : {&zelfsIsFileExist, &zelfsIsDirectoryExist}) {
      zelfsBool answer = 7;
      Prime(ZELFS_ERR_OUTSIDE_ROOT);
      EXPECT_EQ(ask(dir.get(), "", &answer), 1);
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
    }
  }
}

// Whatever makes the answer "no" (nothing there, a missing level, a file
// taken for a directory, a name longer than any name, bytes that are not
// UTF-8), it is an answer: the code stays as it was on every kind of handle.
TEST(LastError, ANoLeavesTheCodeAloneWhateverMadeIt) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  const std::string paths[] = {
      tmp / "manquant.txt",        tmp / "manquant/x.txt", tmp / "café.txt/x",
      tmp / std::string(300, 'n'), tmp / "\xff\xfe.txt",
  };
  for (std::uint32_t flags : {0u, ZELFS_MATCH_CASE_INSENSITIVE, ZELFS_CONFINE_TO_ROOT,
                              ZELFS_CONFINE_TO_ROOT | ZELFS_MATCH_CASE_INSENSITIVE}) {
    zelfs::Dir dir(zelfsOpenDirEx(tmp.path().c_str(), flags));
    ASSERT_TRUE(dir);
    for (const std::string& path : paths) {
      SCOPED_TRACE(testing::Message() << flags << " " << path.size() << " " << path);
      for (auto ask : {&zelfsIsFileExist, &zelfsIsDirectoryExist}) {
        zelfsBool answer = 7;
        Prime(ZELFS_ERR_OUTSIDE_ROOT);
        EXPECT_EQ(ask(dir.get(), path.c_str(), &answer), 1);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
      }
    }
  }
}

// Mounting and unmounting return nothing, so they set the code either way.
TEST(LastError, MountAndUnmountSayWhetherTheyWorked) {
  TempDir tmp;
  tmp.WriteFile("café.txt", "x");
  const std::string name = UniqueName("monté");
  zelFSMountPath(name.c_str(), tmp.path().c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_OK);
  zelFSMountPath(name.c_str(), tmp.path().c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_ALREADY_EXISTS);
  zelFSMountPath(UniqueName("x").c_str(), (tmp / "café.txt").c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_A_DIRECTORY);
  zelFSMountPath(UniqueName("x").c_str(), (tmp / "manquant").c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
  zelFSMountPath(nullptr, tmp.path().c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  zelFSUnmountPath(name.c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_OK);
  zelFSUnmountPath(name.c_str());
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
  zelFSUnmountPath("");
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
}

TEST(LastError, EveryCodeHasItsOwnTextAndUnknownCodesOneToo) {
  std::set<std::string> texts;
  for (std::int32_t code = ZELFS_OK; code <= ZELFS_ERR_NOT_EMPTY; ++code) {
    const char* text = zelfsGetErrorText(code);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_NE(*text, 0) << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(ZELFS_ERR_NOT_EMPTY + 1));
  for (std::int32_t code : {-1, ZELFS_ERR_NOT_EMPTY + 1, 1000, INT32_MIN}) {
    ASSERT_NE(zelfsGetErrorText(code), nullptr) << code;
    EXPECT_EQ(texts.count(zelfsGetErrorText(code)), 0u) << code;
  }
}

TEST(LastError, EachThreadHasItsOwn) {
  zelfsOpenDir(nullptr);
  ASSERT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
  std::int32_t seenFirst = -1, seenAfter = -1;
  std::thread other([&] {
    seenFirst = zelfsGetLastError();
    zelFSUnmountPath("jamais-monté:");
    seenAfter = zelfsGetLastError();
  });
  other.join();
  EXPECT_EQ(seenFirst, ZELFS_OK);
  EXPECT_EQ(seenAfter, ZELFS_ERR_NOT_MOUNTED);
  EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
}

}  // namespace
