// Allocation failure, the way SQLite tests it: each export's main paths run
// with the Nth allocation failing, for N = 1, 2, 3, ... until the run needs
// fewer than N. At every N the call gives its failure result with the
// out-of-memory code (or succeeds, when nothing it needed failed), nothing
// it allocated is left, no descriptor stays open, and the disk holds nothing
// a successful run would not also have made.
//
// The program is linked with the library's objects, so the operator new below
// is the one the library calls, on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#endif

#include "support/descriptors.h"
#include "support/test_support.h"
#include "zelfs.h"

namespace {

// Which allocation fails: the countdown's value when it is armed; 0 or less
// means none. live counts the blocks handed out and not yet released.
std::atomic<long> countdown{0};
std::atomic<bool> failed{false};
std::atomic<long> live{0};

void* Allocate(std::size_t size) {
  if (countdown.load() > 0 && countdown.fetch_sub(1) == 1) {
    failed = true;
    throw std::bad_alloc();
  }
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  ++live;
  return block;
}

void Release(void* block) noexcept {
  if (!block) return;
  --live;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

#ifndef _WIN32
// A directory stream is an allocation too (the C library allocates it), so
// opening one counts as one: a directory scan that cannot allocate is tested
// as every other allocation is. The library's objects are linked into this
// program, so their calls come here.
namespace {
template <typename Open, typename Arg>
DIR* OpenCounted(const char* name, Arg arg) {
  if (countdown.load() > 0 && countdown.fetch_sub(1) == 1) {
    failed = true;
    errno = ENOMEM;
    return nullptr;
  }
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
  return real(arg);
}
}  // namespace

extern "C" DIR* opendir(const char* path) {
  return OpenCounted<DIR* (*)(const char*)>("opendir", path);
}
extern "C" DIR* fdopendir(int fd) { return OpenCounted<DIR* (*)(int)>("fdopendir", fd); }
#endif

namespace {

using zelfs_test::TempDir;

// What a run saw, without allocating while allocations are counted: the
// first step whose result was wrong, if any. A scenario makes its own
// strings first, then arms the failure: only the library's allocations count.
struct Attempt {
  long failAt = 0;  // which allocation fails once armed; 0: none
  bool succeeded = true;
  const char* broken = nullptr;  // a step that failed without the code
  void Arm() const { countdown = failAt; }
};

// A step's result: success, or a failure that must carry the code.
void Step(Attempt& run, bool ok, const char* what) {
  if (!run.succeeded) return;
  if (ok) return;
  run.succeeded = false;
  if (zelfsGetLastError() != ZELFS_ERR_OUT_OF_MEMORY || !failed) run.broken = what;
}

// A tree every run starts from: a file, a directory with a file in it, and a
// directory with a name long enough that paths into it leave the stack.
// Windows' std::filesystem, which the test reads the tree with, stops at 260
// UTF-16 units: there the name is long in UTF-8 bytes only.
#ifdef _WIN32
std::string Repeated(const char* unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}
const std::string kLong = Repeated("é", 90);
#else
const std::string kLong(200, 'l');
#endif

void MakeTree(const TempDir& tmp) {
  tmp.WriteFile("café.txt", "contenu");
  tmp.MakeDir("жук");
  tmp.WriteFile("жук/a.bin", "0123456789");
  tmp.MakeDir(kLong);
}

struct Scenario {
  const char* name;
  // Runs the calls; everything it opens it also closes.
  std::function<void(const TempDir&, Attempt&)> body;
};

const Scenario kScenarios[] = {
    {"open and close a directory",
     [](const TempDir& tmp, Attempt& run) {
       run.Arm();
       DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
       Step(run, dir != nullptr, "zelfsOpenDir");
       zelfsCloseDir(dir);
     }},
    {"existence questions with a long path",
     [](const TempDir& tmp, Attempt& run) {
       const std::string path = tmp / (kLong + "/" + kLong + "/x");
       run.Arm();
       DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
       Step(run, dir != nullptr, "zelfsOpenDir");
       zelfsBool answer = 0;
       Step(run, zelfsIsFileExist(dir, path.c_str(), &answer) != 0, "zelfsIsFileExist");
       Step(run, zelfsIsDirectoryExist(dir, path.c_str(), &answer) != 0, "zelfsIsDirectoryExist");
       zelfsCloseDir(dir);
     }},
    {"write a file whose parents are made",
     [](const TempDir& tmp, Attempt& run) {
       const std::string rel = kLong + "/neuf/" + kLong + "/x.txt";
       run.Arm();
       DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
       Step(run, dir != nullptr, "zelfsOpenDir");
       OpenRecord* file = dir ? zelfsCreateFileIndir(dir, rel.c_str(), 1) : nullptr;
       Step(run, file != nullptr, "zelfsCreateFileIndir");
       Step(run, !file || zelfsWrite(file, "abc", 3) == 3, "zelfsWrite");
       Step(run, !file || zelfsCloseFileChecked(file), "zelfsCloseFileChecked");
       zelfsCloseDir(dir);
     }},
    {"read a file by its system path",
     [](const TempDir& tmp, Attempt& run) {
       const std::string path = tmp / "жук/a.bin";
       run.Arm();
       OpenRecord* file = zelfsCreateFile(path.c_str(), 0);
       Step(run, file != nullptr, "zelfsCreateFile");
       char buffer[16];
       Step(run, !file || zelfsRead(file, buffer, 16) == 10, "zelfsRead");
       zelfsCloseFile(file);
     }},
    {"write a file by its container form",
     [](const TempDir& tmp, Attempt& run) {
       const std::string path = tmp.path() + ":nouveau/x.txt";
       run.Arm();
       OpenRecord* file = zelfsCreateFile(path.c_str(), 4);
       Step(run, file != nullptr, "zelfsCreateFile");
       zelfsCloseFile(file);
     }},
    {"list a directory, names and full names",
     [](const TempDir& tmp, Attempt& run) {
       run.Arm();
       DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
       Step(run, dir != nullptr, "zelfsOpenDir");
       OpenRecord* listing = dir ? zelfsCreateEnumIndir(dir, "жук/") : nullptr;
       Step(run, listing != nullptr, "zelfsCreateEnumIndir");
       Step(run, !listing || zelfsMoveNext(listing), "zelfsMoveNext");
       char* name = nullptr;
       Step(run, !listing || zelfsGetName(listing, &name), "zelfsGetName");
       zelfsFreeString(name);
       name = nullptr;
       Step(run, !listing || zelfsGetFullName(listing, &name), "zelfsGetFullName");
       zelfsFreeString(name);
       zelfsCloseEnum(listing);
       zelfsCloseDir(dir);
     }},
    {"list a directory by its path",
     [](const TempDir& tmp, Attempt& run) {
       const std::string path = tmp / "жук/";
       run.Arm();
       OpenRecord* listing = zelfsCreateEnum(path.c_str());
       Step(run, listing != nullptr, "zelfsCreateEnum");
       Step(run, !listing || zelfsMoveNext(listing), "zelfsMoveNext");
       zelfsCloseEnum(listing);
     }},
    {"mount, translate, write through a stub, unmount",
     [](const TempDir& tmp, Attempt& run) {
       run.Arm();
       zelFSMountPath("alloc:", tmp.path().c_str());
       const bool mounted = zelfsGetLastError() == ZELFS_OK;
       Step(run, mounted, "zelFSMountPath");
       if (!mounted) {
         // Either mounted (and said so) or free to mount again.
         zelFSMountPath("alloc:", tmp.path().c_str());
         if (zelfsGetLastError() != ZELFS_OK || zelFSZelToSyspath("alloc:x", nullptr, 0) !=
                                                    static_cast<int32_t>(tmp.path().size() + 2))
           run.broken = "the name could not be mounted again after a failed mount";
         zelFSUnmountPath("alloc:");
         return;
       }
       char buffer[1024];
       Step(run, zelFSZelToSyspath("alloc:жук/a.bin", buffer, sizeof buffer) > 0,
            "zelFSZelToSyspath");
       StreamStub* stub = zelFSCreateStub("alloc:sortie/x.txt", 1);
       Step(run, stub != nullptr, "zelFSCreateStub");
       Step(run, !stub || stub->write(stub->stream, "abc", 3) == 3, "stub write");
       Step(run, !stub || zelFSDeleteStubChecked(stub), "zelFSDeleteStubChecked");
       zelFSUnmountPath("alloc:");
       Step(run, zelfsGetLastError() == ZELFS_OK, "zelFSUnmountPath");
     }},
    // Names in another case: each lookup scans a directory, and a scan that
    // cannot allocate must fail the call, never read as "no such name" (an
    // append would then make a second file beside the first).
    {"case-insensitive lookups through a handle",
     [](const TempDir& tmp, Attempt& run) {
       const std::string file = tmp / "CAFÉ.TXT";
       const std::string directory = tmp / "ЖУК";
       run.Arm();
       DirHandle* dir = zelfsOpenDirEx(tmp.path().c_str(), ZELFS_MATCH_CASE_INSENSITIVE);
       Step(run, dir != nullptr, "zelfsOpenDirEx");
       zelfsBool answer = 0;
       Step(run, !dir || (zelfsIsFileExist(dir, file.c_str(), &answer) && answer == 1),
            "zelfsIsFileExist");
       answer = 0;
       Step(run, !dir || (zelfsIsDirectoryExist(dir, directory.c_str(), &answer) && answer == 1),
            "zelfsIsDirectoryExist");
       OpenRecord* record = dir ? zelfsCreateFileIndir(dir, "Жук/A.BIN", 2) : nullptr;
       Step(run, record != nullptr, "zelfsCreateFileIndir");
       Step(run, !record || zelfsWrite(record, "abc", 3) == 3, "zelfsWrite");
       Step(run, !record || zelfsCloseFileChecked(record), "zelfsCloseFileChecked");
       record = dir ? zelfsCreateFileIndir(dir, "ЖУК/A.bin", 0) : nullptr;
       Step(run, record != nullptr, "zelfsCreateFileIndir for reading");
       zelfsCloseFile(record);
       OpenRecord* listing = dir ? zelfsCreateEnumIndir(dir, "жУК/") : nullptr;
       Step(run, listing != nullptr, "zelfsCreateEnumIndir");
       Step(run, !listing || zelfsMoveNext(listing), "zelfsMoveNext");
       zelfsCloseEnum(listing);
       zelfsCloseDir(dir);
     }},
    {"case-insensitive lookups through a confined mount",
     [](const TempDir& tmp, Attempt& run) {
       run.Arm();
       zelFSMountPathEx("casse:", tmp.path().c_str(),
                        ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT);
       const bool mounted = zelfsGetLastError() == ZELFS_OK;
       Step(run, mounted, "zelFSMountPathEx");
       if (mounted) {
         char buffer[1024];
         Step(run, zelFSZelToSyspath("casse:ЖУК/A.BIN", buffer, sizeof buffer) > 0,
              "zelFSZelToSyspath");
         StreamStub* stub = zelFSCreateStub("casse:Жук/a.BIN", 5);
         Step(run, stub != nullptr, "zelFSCreateStub");
         zelFSDeleteStub(stub);
       }
       zelFSUnmountPath("casse:");
     }},
    {"make a directory by a long system path",
     [](const TempDir& tmp, Attempt& run) {
       const std::string path = tmp / (kLong + "/" + kLong);
       run.Arm();
       Step(run, zelFSCreateDirectory(path.c_str()) == 1, "zelFSCreateDirectory");
     }},
};

class AllocationFailure : public ::testing::TestWithParam<Scenario> {};

TEST_P(AllocationFailure, GivesTheFailureResultAndLeavesNothing) {
  const Scenario& scenario = GetParam();
  // The table and its index exist before counting starts: they are made once
  // and kept for the process's life.
  zelFSMountPath("warm:", TempDir().path().c_str());
  zelFSUnmountPath("warm:");

  // What a run with no failure leaves on the disk.
  std::vector<std::string> successTree;
  {
    TempDir tmp;
    MakeTree(tmp);
    Attempt run;
    scenario.body(tmp, run);
    ASSERT_TRUE(run.succeeded) << "the run fails with no allocation failing";
    successTree = tmp.Tree();
  }

  // One failing run first: the first throw in a process, and the system's
  // first look at some paths, may open handles of their own that stay.
  {
    TempDir tmp;
    MakeTree(tmp);
    Attempt run;
    run.failAt = 1;
    scenario.body(tmp, run);
    countdown = 0;
  }

  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    TempDir tmp;
    MakeTree(tmp);
    const std::vector<std::string> before = tmp.Tree();
    const long descriptors = zelfs_test::OpenDescriptorCount();
    const long liveBefore = live;
    Attempt run;
    run.failAt = n;
    failed = false;
    scenario.body(tmp, run);
    countdown = 0;
    const long leaked = live - liveBefore;

    EXPECT_EQ(run.broken, nullptr) << "a call failed without the out-of-memory code";
    EXPECT_EQ(leaked, 0) << "blocks left allocated";
    EXPECT_EQ(zelfs_test::OpenDescriptorCount(), descriptors);
    const std::vector<std::string> after = tmp.Tree();
    for (const std::string& entry : before)
      EXPECT_TRUE(std::binary_search(after.begin(), after.end(), entry)) << entry << " went";
    for (const std::string& entry : after)
      EXPECT_TRUE(std::binary_search(successTree.begin(), successTree.end(), entry))
          << entry << " made, which a successful run does not make";
    if (!failed) {
      EXPECT_TRUE(run.succeeded);
      EXPECT_GT(n, 1) << "the library allocated nothing: nothing was tested";
      break;  // the run needed fewer than n allocations
    }
    ASSERT_LT(n, 10000) << "no end to the allocations";
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationFailure, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
