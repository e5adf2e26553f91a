// Every export given what a careless host might pass: null in each pointer
// position, empty text, ill-formed UTF-8, a 64 KiB path, modes that select
// nothing (from the mode table, support/modes.h), negative counts, records
// of the other kind, and records and stubs used after reading past their
// end. (Seeks with unknown origins and offsets before the start are in
// streams_test.cpp's table, for every kind of stream.) Each row of the table calls one
// export (or one family) with its bad inputs and expects the documented
// failure result; the fixture's tear-down compares the whole tree (names and
// bytes) with what it was, so no row creates or changes anything.
//
// The fixture is a fresh tree:
//   café.txt        "données" (8 bytes)
//   жук/a.bin       "0123456789"
// with a directory handle on its root. The mount table is shared by the
// program: rows mount their own names and unmount them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/modes.h"
#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

using zelfs_test::kModeTable;
using zelfs_test::kSelectsNothing;
using zelfs_test::kSentinel;
using zelfs_test::ModeRow;
using zelfs_test::TempDir;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const char kIllFormed[] = "\xFF\xFE\xC0\xAF\xED\xA0\x80x";
const char kContent[] =
    "donn\xC3\xA9"
    "es";  // "données", 8 bytes
constexpr int32_t kContentSize = 8;

// One component of 64 KiB ("é" is two bytes), with no '/' in it: no writing
// mode gets to make parent directories out of it.
const std::string& LongName() {
  static const std::string name = [] {
    std::string text;
    for (int i = 0; i < 32 * 1024; ++i) text += "\xC3\xA9";
    return text;
  }();
  return name;
}

struct Env {
  TempDir tmp;
  DirHandle* dir = nullptr;
  std::string file;     // café.txt, as a system path
  std::string sub;      // жук, as a system path
  std::string missing;  // a path that is not there
  std::string longPath;
};

struct Case {
  const char* name;
  std::function<void(Env&)> run;
};

// Guards a mount for one row.
struct Mount {
  Mount(const char* n, const std::string& sysPath) : name(n) {
    zelFSMountPath(name, sysPath.c_str());
  }
  ~Mount() { zelFSUnmountPath(name); }
  const char* name;
};

bool Resolves(const char* virtualPath) { return zelFSZelToSyspath(virtualPath, nullptr, 0) != 0; }

const Case kCases[] = {
    // ---- Directory handles ----
    {"OpenDir",
     [](Env& e) {
       const std::string file = e.file, longPath = e.longPath;
       for (const char* path : {static_cast<const char*>(nullptr), "", ":", kIllFormed,
                                longPath.c_str(), file.c_str(), e.missing.c_str()}) {
         EXPECT_EQ(zelfsOpenDir(path), nullptr) << (path ? path : "(null)");
       }
       zelfsCloseDir(nullptr);
     }},
    {"ExistenceQuestions",
     [](Env& e) {
       using Question = zelfsBool(ZELFS_CALL*)(DirHandle*, const char*, zelfsBool*);
       for (Question ask : {&zelfsIsFileExist, &zelfsIsDirectoryExist}) {
         zelfsBool answer = 7;
         EXPECT_EQ(ask(nullptr, e.file.c_str(), &answer), 0);
         EXPECT_EQ(ask(nullptr, e.sub.c_str(), &answer), 0);
         EXPECT_EQ(ask(e.dir, nullptr, &answer), 0);
         EXPECT_EQ(answer, 7) << "answer written on a refused question";
         EXPECT_EQ(ask(e.dir, e.file.c_str(), nullptr), 0);
         // Text that names nothing is answered: it does not exist.
         for (const char* path : {"", kIllFormed, e.longPath.c_str(), e.missing.c_str()}) {
           answer = 7;
           EXPECT_EQ(ask(e.dir, path, &answer), 1);
           EXPECT_EQ(answer, 0);
         }
       }
     }},
    {"StoreChangingCallsWithNoHandleOrNoPath",
     [](Env& e) {
       // With a handle and every path given, each call is refused as
       // unsupported: refused_test.cpp's table.
       const std::string target = e.tmp / "copy.txt";
       std::vector<const char*> paths = {
           nullptr, "", kIllFormed, e.longPath.c_str(), e.file.c_str(), e.sub.c_str()};
       for (DirHandle* dir : {static_cast<DirHandle*>(nullptr), e.dir}) {
         for (const char* path : paths) {
           if (!dir || !path) {
             EXPECT_EQ(zelfsDeleteFile(dir, path), 0);
             EXPECT_EQ(zelfsDeleteDirectory(dir, path), 0);
           }
           for (const char* other : {static_cast<const char*>(nullptr), target.c_str()}) {
             if (dir && path && other) continue;
             EXPECT_EQ(zelfsRenameFile(dir, path, other), 0);
             EXPECT_EQ(zelfsRenameFile(dir, other, path), 0);
             for (int32_t flags : {0, 1, -1}) {
               EXPECT_EQ(zelfsCopyFile(dir, path, other, flags), 0);
               EXPECT_EQ(zelfsMoveFile(dir, path, other, flags), 0);
             }
           }
         }
       }
       EXPECT_EQ(zelfsBeginTrans(nullptr), 0);
       EXPECT_EQ(zelfsCommitTrans(nullptr), 0);
     }},

    // ---- Opening files ----
    {"CreateFileIndir",
     [](Env& e) {
       EXPECT_EQ(zelfsCreateFileIndir(nullptr, "new.bin", 1), nullptr);
       EXPECT_EQ(zelfsCreateFileIndir(nullptr, "café.txt", 0), nullptr);
       EXPECT_EQ(zelfsCreateFileIndir(nullptr, e.file.c_str(), 1), nullptr);
       EXPECT_EQ(zelfsCreateFileIndir(e.dir, nullptr, 1), nullptr);
       for (int32_t mode : kSelectsNothing) {
         // Neither a new file with its parents nor an existing one (which
         // would be truncated by a writing mode) is touched.
         EXPECT_EQ(zelfsCreateFileIndir(e.dir, "new/x.bin", mode), nullptr) << mode;
         EXPECT_EQ(zelfsCreateFileIndir(e.dir, "café.txt", mode), nullptr) << mode;
       }
       for (const ModeRow& row : kModeTable) {
         if (!row.createsMissing) {
           EXPECT_EQ(zelfsCreateFileIndir(e.dir, "new/x.bin", row.mode), nullptr) << row.text;
           EXPECT_EQ(zelfsCreateFileIndir(e.dir, kIllFormed, row.mode), nullptr) << row.text;
         }
         EXPECT_EQ(zelfsCreateFileIndir(e.dir, "", row.mode), nullptr) << row.text;
         EXPECT_EQ(zelfsCreateFileIndir(e.dir, "жук", row.mode), nullptr) << row.text;
         EXPECT_EQ(zelfsCreateFileIndir(e.dir, LongName().c_str(), row.mode), nullptr) << row.text;
       }
     }},
    {"CreateFile",
     [](Env& e) {
       const std::string container = e.tmp.path() + ":";
       const std::string subDir = e.sub + "/";  // an existing directory: nothing inside
       for (const char* path :
            {static_cast<const char*>(nullptr), "", "no-separator", kIllFormed, e.longPath.c_str(),
             container.c_str(), subDir.c_str(), e.missing.c_str()}) {
         for (const ModeRow& row : kModeTable) {
           EXPECT_EQ(zelfsCreateFile(path, row.mode), nullptr)
               << (path ? path : "(null)") << " " << row.text;
         }
       }
       for (int32_t mode : kSelectsNothing) {
         EXPECT_EQ(zelfsCreateFile((container + "new/x.bin").c_str(), mode), nullptr) << mode;
         EXPECT_EQ(zelfsCreateFile(e.file.c_str(), mode), nullptr) << mode;
       }
       for (const ModeRow& row : kModeTable) {
         if (row.createsMissing) continue;
         EXPECT_EQ(zelfsCreateFile((container + "new.bin").c_str(), row.mode), nullptr) << row.text;
       }
       // A container that is not there makes nothing inside it.
       EXPECT_EQ(zelfsCreateFile((e.missing + ":x/y.bin").c_str(), 1), nullptr);
       EXPECT_EQ(zelfsCreateFile((container + LongName()).c_str(), 1), nullptr);
       zelfsCloseFile(nullptr);
       zelfsCloseEnum(nullptr);
     }},

    // ---- File records ----
    {"ReadAndWriteRefuseBadBuffersAndCounts",
     [](Env& e) {
       OpenRecord* file = zelfsCreateFileIndir(e.dir, "café.txt", 3);
       ASSERT_NE(file, nullptr);
       char buffer[16];
       std::memset(buffer, kSentinel, sizeof buffer);
       const std::string untouched(sizeof buffer, kSentinel);
       auto refuseAll = [&] {
         for (int32_t count : {0, -1, -100, kMin}) {
           EXPECT_EQ(zelfsRead(file, buffer, count), 0) << count;
           EXPECT_EQ(zelfsWrite(file, "zz", count), 0) << count;
         }
         EXPECT_EQ(zelfsRead(nullptr, buffer, 4), 0);
         EXPECT_EQ(zelfsRead(file, nullptr, 4), 0);
         EXPECT_EQ(zelfsWrite(nullptr, "zz", 2), 0);
         EXPECT_EQ(zelfsWrite(file, nullptr, 2), 0);
         EXPECT_EQ(std::string(buffer, sizeof buffer), untouched);
       };
       // None of it moves the stream, sets the end-of-file indicator or
       // reaches the file, at the start or further in.
       refuseAll();
       EXPECT_EQ(zelfsTell(file), 0);
       ASSERT_EQ(zelfsSeek(file, 2, 0), 0);
       refuseAll();
       EXPECT_EQ(zelfsTell(file), 2);
       EXPECT_EQ(zelfsError(file), 0);
       EXPECT_EQ(zelfsRead(file, buffer, kContentSize - 2), kContentSize - 2);
       EXPECT_EQ(std::string(buffer, kContentSize - 2), kContent + 2);  // it carries on
       ASSERT_EQ(zelfsSeek(file, 0, 0), 0);
       EXPECT_EQ(zelfsRead(file, buffer, kContentSize), kContentSize);
       EXPECT_EQ(std::string(buffer, kContentSize), kContent);
       zelfsCloseFile(file);

       // A read-only record writes nothing.
       file = zelfsCreateFileIndir(e.dir, "café.txt", 0);
       ASSERT_NE(file, nullptr);
       EXPECT_EQ(zelfsWrite(file, "zz", 2), 0);
       EXPECT_EQ(zelfsRead(file, buffer, 4), 4);
       EXPECT_EQ(zelfsWrite(file, "zz", 2), 0);
       zelfsCloseFile(file);
     }},
    // Seeks of a live record, bad origins and offsets included, are in
    // streams_test.cpp's table.
    {"SeekAndTellWithoutARecord",
     [](Env&) {
       EXPECT_EQ(zelfsSeek(nullptr, 0, 0), -1);
       EXPECT_EQ(zelfsSeek(nullptr, 5, 1), -1);
       EXPECT_EQ(zelfsTell(nullptr), 0);
     }},
    {"ErrorAndResize",
     [](Env& e) {
       EXPECT_EQ(zelfsError(nullptr), 0);
       EXPECT_EQ(zelfsResize(nullptr, 0), 0);
       OpenRecord* file = zelfsCreateFileIndir(e.dir, "café.txt", 3);
       ASSERT_NE(file, nullptr);
       EXPECT_EQ(zelfsError(file), 0);
       zelfsCloseFile(file);
     }},
    {"FileRecordPastItsEnd",
     [](Env& e) {
       OpenRecord* file = zelfsCreateFileIndir(e.dir, "café.txt", 0);
       ASSERT_NE(file, nullptr);
       char buffer[64];
       EXPECT_EQ(zelfsRead(file, buffer, sizeof buffer), kContentSize);
       EXPECT_EQ(zelfsError(file), 1);
       for (int i = 0; i < 3; ++i) {
         EXPECT_EQ(zelfsRead(file, buffer, sizeof buffer), 0);
         EXPECT_EQ(zelfsError(file), 1);
         EXPECT_EQ(zelfsTell(file), kContentSize);
       }
       EXPECT_EQ(zelfsWrite(file, "zz", 2), 0);
       zelfsCloseFile(file);
     }},

    // ---- Listings ----
    {"CreateEnumIndir",
     [](Env& e) {
       EXPECT_EQ(zelfsCreateEnumIndir(nullptr, ""), nullptr);
       EXPECT_EQ(zelfsCreateEnumIndir(nullptr, "жук/"), nullptr);
       EXPECT_EQ(zelfsCreateEnumIndir(e.dir, nullptr), nullptr);
       for (const char* path :
            {"missing/", "café.txt", "café.txt/", kIllFormed, LongName().c_str()}) {
         EXPECT_EQ(zelfsCreateEnumIndir(e.dir, path), nullptr) << path;
       }
     }},
    {"CreateEnum",
     [](Env& e) {
       for (const std::string& path :
            {std::string(), std::string("no-separator"), std::string(kIllFormed), e.longPath,
             e.missing + "/", e.tmp.path() + ":missing/", e.file + "/", e.missing + ":"}) {
         EXPECT_EQ(zelfsCreateEnum(path.c_str()), nullptr) << path;
       }
       EXPECT_EQ(zelfsCreateEnum(nullptr), nullptr);
     }},
    {"ListingRefusesBadArguments",
     [](Env& e) {
       char* untouched = const_cast<char*>("untouched");
       char* name = untouched;
       EXPECT_EQ(zelfsMoveNext(nullptr), 0);
       zelfsReset(nullptr);
       EXPECT_EQ(zelfsGetName(nullptr, &name), 0);
       EXPECT_EQ(zelfsGetFullName(nullptr, &name), 0);
       EXPECT_EQ(zelfsIsDirectory(nullptr), 0);
       zelfsFreeString(nullptr);
       OpenRecord* listing = zelfsCreateEnumIndir(e.dir, "жук/");
       ASSERT_NE(listing, nullptr);
       // Before the first step there is no current entry.
       EXPECT_EQ(zelfsGetName(listing, &name), 0);
       EXPECT_EQ(zelfsGetFullName(listing, &name), 0);
       EXPECT_EQ(zelfsIsDirectory(listing), 0);
       EXPECT_EQ(name, untouched);
       ASSERT_EQ(zelfsMoveNext(listing), 1);
       EXPECT_EQ(zelfsGetName(listing, nullptr), 0);
       EXPECT_EQ(zelfsGetFullName(listing, nullptr), 0);
       // The entry is still current, and names its file.
       ASSERT_EQ(zelfsGetName(listing, &name), 1);
       EXPECT_STREQ(name, "a.bin");
       zelfsFreeString(name);
       ASSERT_EQ(zelfsGetFullName(listing, &name), 1);
       EXPECT_STREQ(name, "жук/a.bin");
       zelfsFreeString(name);
       EXPECT_EQ(zelfsMoveNext(listing), 0);
       zelfsCloseEnum(listing);
     }},
    {"ListingPastItsEnd",
     [](Env& e) {
       OpenRecord* listing = zelfsCreateEnumIndir(e.dir, "жук/");
       ASSERT_NE(listing, nullptr);
       ASSERT_EQ(zelfsMoveNext(listing), 1);
       char* untouched = const_cast<char*>("untouched");
       char* name = untouched;
       for (int i = 0; i < 3; ++i) {
         EXPECT_EQ(zelfsMoveNext(listing), 0);
         EXPECT_EQ(zelfsGetName(listing, &name), 0);
         EXPECT_EQ(zelfsGetFullName(listing, &name), 0);
         EXPECT_EQ(zelfsIsDirectory(listing), 0);
       }
       EXPECT_EQ(name, untouched);
       zelfsReset(listing);
       ASSERT_EQ(zelfsMoveNext(listing), 1);
       ASSERT_EQ(zelfsGetFullName(listing, &name), 1);
       EXPECT_STREQ(name, "жук/a.bin");
       zelfsFreeString(name);
       zelfsCloseEnum(listing);
     }},
    {"RecordsOfTheOtherKind",
     [](Env& e) {
       OpenRecord* file = zelfsCreateFileIndir(e.dir, "café.txt", 3);
       OpenRecord* listing = zelfsCreateEnumIndir(e.dir, "");
       ASSERT_NE(file, nullptr);
       ASSERT_NE(listing, nullptr);
       char buffer[4];
       std::memset(buffer, kSentinel, sizeof buffer);
       char* name = nullptr;
       EXPECT_EQ(zelfsRead(listing, buffer, 4), 0);
       EXPECT_EQ(std::string(buffer, 4), std::string(4, kSentinel));
       EXPECT_EQ(zelfsWrite(listing, "zz", 2), 0);
       EXPECT_EQ(zelfsTell(listing), 0);
       EXPECT_EQ(zelfsSeek(listing, 0, 0), -1);
       EXPECT_EQ(zelfsError(listing), 0);
       EXPECT_EQ(zelfsResize(listing, 0), 0);
       EXPECT_EQ(zelfsMoveNext(file), 0);
       zelfsReset(file);
       EXPECT_EQ(zelfsGetName(file, &name), 0);
       EXPECT_EQ(zelfsGetFullName(file, &name), 0);
       EXPECT_EQ(zelfsIsDirectory(file), 0);
       EXPECT_EQ(name, nullptr);
       // Both still work as what they are.
       EXPECT_EQ(zelfsRead(file, buffer, 3), 3);
       EXPECT_EQ(std::string(buffer, 3), "don");
       std::vector<std::string> names;
       while (zelfsMoveNext(listing)) {
         ASSERT_EQ(zelfsGetName(listing, &name), 1);
         names.push_back(name);
         zelfsFreeString(name);
       }
       EXPECT_EQ(zelfs_test::Sorted(names), (std::vector<std::string>{"café.txt", "жук"}));
       zelfsCloseFile(listing);  // one routine closes either kind
       zelfsCloseEnum(file);
     }},

    // ---- Namespace ----
    {"MountPathMountsNothingFromBadArguments",
     [](Env& e) {
       zelFSInitFileSystem();
       const std::string root = e.tmp.path();
       zelFSMountPath(nullptr, root.c_str());
       zelFSMountPath("", root.c_str());
       EXPECT_FALSE(Resolves(":x"));
       for (const char* sysPath : {static_cast<const char*>(nullptr), "", kIllFormed,
                                   e.longPath.c_str(), e.file.c_str(), e.missing.c_str()}) {
         zelFSMountPath("bad:", sysPath);
         EXPECT_FALSE(Resolves("bad:x")) << (sysPath ? sysPath : "(null)");
         zelFSUnmountPath("bad:");
       }
       zelFSInitFileSystem();
       EXPECT_FALSE(Resolves("bad:x"));
     }},
    {"UnmountPathRemovesOnlyTheExactName",
     [](Env& e) {
       Mount keep("keep:", e.tmp.path());
       for (const char* name : {static_cast<const char*>(nullptr), "", "keep", "Keep:", "keep:x",
                                "never:", kIllFormed}) {
         zelFSUnmountPath(name);
         EXPECT_TRUE(Resolves("keep:x")) << (name ? name : "(null)");
       }
     }},
    {"ZelToSyspath",
     [](Env& e) {
       Mount bad("bad:", e.tmp.path());
       char buffer[16];
       auto fresh = [&] { std::memset(buffer, kSentinel, sizeof buffer); };
       auto untouched = [&] {
         for (char c : buffer) {
           if (c != kSentinel) return false;
         }
         return true;
       };
       // Null or empty text, a null buffer and a negative length write nothing.
       fresh();
       EXPECT_EQ(zelFSZelToSyspath(nullptr, buffer, 8), 0);
       EXPECT_EQ(zelFSZelToSyspath("", buffer, 8), 0);
       EXPECT_EQ(zelFSZelToSyspath("bad:x", nullptr, 8), 0);
       EXPECT_EQ(zelFSZelToSyspath("bad:x", buffer, -1), 0);
       EXPECT_EQ(zelFSZelToSyspath("bad:x", buffer, -2), 0);
       EXPECT_EQ(zelFSZelToSyspath("bad:x", buffer, kMin), 0);
       EXPECT_TRUE(untouched());
       EXPECT_EQ(zelFSZelToSyspath(nullptr, nullptr, 0), 0);
       EXPECT_EQ(zelFSZelToSyspath("", nullptr, 0), 0);
       const int32_t length = zelFSZelToSyspath("bad:x", nullptr, 0);
       ASSERT_GT(length, 0);
       EXPECT_EQ(zelFSZelToSyspath("bad:x", nullptr, 5), 0);
       EXPECT_EQ(zelFSZelToSyspath("bad:x", nullptr, length + 1), 0);
       // Text that does not resolve gives 0 and len zeros, and nothing past.
       for (const char* path : {"nope:x", "bad", "Bad:x", kIllFormed, "x/bad:y"}) {
         fresh();
         EXPECT_EQ(zelFSZelToSyspath(path, buffer, 8), 0) << path;
         EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0')) << path;
         EXPECT_EQ(std::string(buffer + 8, 8), std::string(8, kSentinel)) << path;
       }
       // A 64 KiB remainder resolves whole.
       const std::string longVirtual = "bad:" + LongName();
       const std::string expected = e.tmp.path() + "/" + LongName();
       ASSERT_EQ(zelFSZelToSyspath(longVirtual.c_str(), nullptr, 0),
                 static_cast<int32_t>(expected.size()));
       std::string out(expected.size() + 1, kSentinel);
       EXPECT_EQ(zelFSZelToSyspath(longVirtual.c_str(), &out[0], static_cast<int32_t>(out.size())),
                 static_cast<int32_t>(expected.size()));
       EXPECT_EQ(out, expected + '\0');
     }},
    {"CreateDirectory",
     [](Env& e) {
       for (const std::string& path :
            {e.tmp.path(), e.sub, e.file, e.missing + "/child", e.file + "/child", e.longPath}) {
         EXPECT_EQ(zelFSCreateDirectory(path.c_str()), 0) << path;
       }
       EXPECT_EQ(zelFSCreateDirectory(nullptr), 0);
       EXPECT_EQ(zelFSCreateDirectory(""), 0);
     }},
    {"CreateStub",
     [](Env& e) {
       Mount bad("bad:", e.tmp.path());
       EXPECT_EQ(zelFSCreateStub(nullptr, 0), nullptr);
       for (const ModeRow& row : kModeTable) {
         const int32_t mode = row.mode;
         // An empty remainder, names that are not mounts, a directory, a
         // name too long for any file system.
         for (const std::string& path :
              {std::string(), std::string("bad:"), std::string("nope:café.txt"),
               std::string("Bad:café.txt"), std::string("жук/bad:café.txt"), std::string("bad:жук"),
               "bad:" + LongName()}) {
           EXPECT_EQ(zelFSCreateStub(path.c_str(), mode), nullptr) << path << " " << mode;
         }
       }
       for (const ModeRow& row : kModeTable) {
         if (row.createsMissing) continue;
         EXPECT_EQ(zelFSCreateStub("bad:new/x.bin", row.mode), nullptr) << row.text;
         EXPECT_EQ(zelFSCreateStub((std::string("bad:") + kIllFormed).c_str(), row.mode), nullptr)
             << row.text;
       }
       for (int32_t mode : kSelectsNothing) {
         EXPECT_EQ(zelFSCreateStub("bad:new/x.bin", mode), nullptr) << mode;
         EXPECT_EQ(zelFSCreateStub("bad:café.txt", mode), nullptr) << mode;
       }
       zelFSDeleteStub(nullptr);
     }},
    {"StubFunctionsRefuseBadArgumentsAndWorkPastTheEnd",
     [](Env& e) {
       Mount bad("bad:", e.tmp.path());
       StreamStub* stub = zelFSCreateStub("bad:café.txt", 0);
       ASSERT_NE(stub, nullptr);
       char buffer[64];
       // The functions with no stream.
       EXPECT_EQ(stub->read(nullptr, buffer, 4), 0);
       EXPECT_EQ(stub->write(nullptr, "zz", 2), 0);
       EXPECT_EQ(stub->tell(nullptr), 0);
       EXPECT_EQ(stub->seek(nullptr, 0, 0), -1);
       EXPECT_EQ(stub->eof(nullptr), 0);
       // Bad buffers, counts, offsets and origins.
       void* stream = stub->stream;
       EXPECT_EQ(stub->read(stream, nullptr, 4), 0);
       for (int32_t count : {0, -1, kMin}) EXPECT_EQ(stub->read(stream, buffer, count), 0);
       EXPECT_EQ(stub->write(stream, "zz", 2), 0);  // read-only
       EXPECT_EQ(stub->tell(stream), 0);
       // Past the end, again and again.
       EXPECT_EQ(stub->read(stream, buffer, sizeof buffer), kContentSize);
       for (int i = 0; i < 3; ++i) {
         EXPECT_NE(stub->eof(stream), 0);
         EXPECT_EQ(stub->read(stream, buffer, sizeof buffer), 0);
         EXPECT_EQ(stub->tell(stream), kContentSize);
       }
       EXPECT_EQ(stub->seek(stream, -2, 2), 0);
       EXPECT_EQ(stub->eof(stream), 0);
       EXPECT_EQ(stub->read(stream, buffer, sizeof buffer), 2);
       EXPECT_EQ(std::string(buffer, 2), "es");
       zelFSDeleteStub(stub);
     }},
    {"WritableStubRefusesBadCountsBuffersAndOrigins",
     [](Env& e) {
       Mount bad("bad:", e.tmp.path());
       StreamStub* stub = zelFSCreateStub("bad:жук/a.bin", 3);
       ASSERT_NE(stub, nullptr);
       void* stream = stub->stream;
       char buffer[8];
       std::memset(buffer, kSentinel, sizeof buffer);
       EXPECT_EQ(stub->write(nullptr, "ab", 2), 0);
       // A count of 0 or less, or a null buffer, moves nothing and writes
       // nothing, though the stream can write.
       ASSERT_EQ(stub->seek(stream, 2, 0), 0);
       for (int32_t count : {0, -1, kMin}) {
         EXPECT_EQ(stub->read(stream, buffer, count), 0) << count;
         EXPECT_EQ(stub->write(stream, "ab", count), 0) << count;
       }
       EXPECT_EQ(stub->read(stream, nullptr, 4), 0);
       EXPECT_EQ(stub->write(stream, nullptr, 4), 0);
       EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, kSentinel));
       EXPECT_EQ(stub->tell(stream), 2);
       EXPECT_EQ(stub->read(stream, buffer, sizeof buffer), 8);
       EXPECT_EQ(std::string(buffer, 8), "23456789");
       zelFSDeleteStub(stub);
     }},
};

class BadInput : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    e_.tmp.WriteFile("café.txt", kContent);
    e_.tmp.MakeDir("жук");
    e_.tmp.WriteFile("жук/a.bin", "0123456789");
    e_.file = e_.tmp / "café.txt";
    e_.sub = e_.tmp / "жук";
    e_.missing = e_.tmp / "missing";
    e_.longPath = e_.tmp / LongName();
    before_ = e_.tmp.Contents();
    e_.dir = zelfsOpenDir(e_.tmp.path().c_str());
    ASSERT_NE(e_.dir, nullptr);
  }

  // Whatever the row did, the tree is as it was: names and bytes.
  void TearDown() override {
    zelfsCloseDir(e_.dir);
    EXPECT_EQ(e_.tmp.Contents(), before_);
  }

  Env e_;
  std::map<std::string, std::string> before_;
};

TEST_P(BadInput, GivesTheFailureResultAndChangesNothing) { GetParam().run(e_); }

INSTANTIATE_TEST_SUITE_P(Exports, BadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
