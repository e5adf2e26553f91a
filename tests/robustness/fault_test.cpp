// Faults from below the library: running out of descriptors, a write mode
// whose second open fails, and a full disk. Each must end in the documented
// failure result, with no crash, nothing half made and nothing left open.
//
// The descriptor limit, the descriptor count and /dev/full are Linux's: the
// tests that need them skip elsewhere, saying why. (The leaks suite counts
// the Windows build's handles across many failed opens.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/descriptors.h"
#include "support/modes.h"
#include "support/test_support.h"
#include "zelfs.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZELFS_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELFS_TEST_LSAN 1
#endif
#endif
#ifdef ZELFS_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define ZELFS_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELFS_TEST_TSAN 1
#endif
#endif

namespace {

using zelfs_test::TempDir;

#ifdef __linux__
// The body of the limited child process. It reports each broken promise on
// stderr and exits with the number of them, so the parent sees what went
// wrong.
[[noreturn]] void RunOutOfDescriptors(const std::string& root) {
  int failures = 0;
  auto expect = [&failures](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "broken: %s\n", what);
      ++failures;
    }
  };
  // Everything the child does at the limit is done once before it. This is
  // for the undefined-behaviour sanitizer: its first check of each dynamic
  // type makes a pipe to probe memory, which fails with no descriptor free
  // and is then reported as a bad object. Checked once, a type is cached.
  {
    DirHandle* warm = zelfsOpenDir(root.c_str());
    zelFSMountPath("limit:", root.c_str());
    OpenRecord* file = zelfsCreateFileIndir(warm, "warm.bin", 4);
    zelfsWrite(file, "z", 1);
    zelfsCloseFile(file);
    zelfsCloseFile(zelfsCreateFileIndir(warm, "warm.bin/x", 1));
    zelfsCloseFile(zelfsCreateFile((root + ":warm.bin").c_str(), 1));
    OpenRecord* listing = zelfsCreateEnumIndir(warm, "");
    zelfsMoveNext(listing);
    zelfsReset(listing);
    zelfsCloseEnum(listing);
    zelFSDeleteStub(zelFSCreateStub("limit:warm.bin", 1));
    zelFSUnmountPath("limit:");
    zelfsCloseDir(warm);
  }
  const long before = zelfs_test::OpenDescriptorCount();
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(before + 32);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::fprintf(stderr, "setrlimit failed\n");
    _exit(100);
  }
  DirHandle* dir = zelfsOpenDir(root.c_str());  // asks the disk, opens nothing
  expect(dir != nullptr, "a handle opens at the limit");
  zelFSMountPath("limit:", root.c_str());

  // Open until it fails: a bounded number, then null.
  auto openAll = [&] {
    std::vector<OpenRecord*> records;
    for (int i = 0; i < 4096; ++i) {
      OpenRecord* record =
          zelfsCreateFileIndir(dir, ("café-" + std::to_string(i) + ".bin").c_str(), 4);
      if (!record) break;
      records.push_back(record);
    }
    return records;
  };
  std::vector<OpenRecord*> records = openAll();
  const std::size_t fitted = records.size();
  expect(fitted > 0 && fitted < 4096, "opens stop at the limit");
  // The refused open created no file either. Under valgrind the kernel's
  // open succeeds and valgrind closes the descriptor past the limit it keeps,
  // so the file is there; the check is for the library, not for that.
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || !std::strstr(preload, "vgpreload")) {
    std::error_code error;
    expect(!std::filesystem::exists(
               zelfs_test::FsPath(root + "/café-" + std::to_string(fitted) + ".bin"), error),
           "a refused open creates no file");
  }

  // Every other way of opening answers null too.
  expect(zelfsCreateFileIndir(dir, "other.bin", 1) == nullptr, "CreateFileIndir at the limit");
  expect(zelfsCreateFile((root + ":other.bin").c_str(), 1) == nullptr, "CreateFile at the limit");
  expect(zelFSCreateStub("limit:other.bin", 1) == nullptr, "CreateStub at the limit");
  // A listing is made without a descriptor; it cannot list until one is free.
  OpenRecord* listing = zelfsCreateEnumIndir(dir, "");
  expect(listing != nullptr, "a listing record is made at the limit");
  expect(zelfsMoveNext(listing) == 0, "a listing at the limit lists nothing");

  // The records that did open still work.
  for (OpenRecord* record : records) {
    expect(zelfsWrite(record, "z", 1) == 1, "an open record writes at the limit");
  }

  // One closed makes room for one.
  zelfsCloseFile(records.back());
  records.pop_back();
  zelfsReset(listing);
  expect(zelfsMoveNext(listing) == 1, "the listing lists once a descriptor is free");
  expect(zelfsCreateFileIndir(dir, "other.bin", 1) == nullptr, "the listing took the free one");
  zelfsCloseEnum(listing);
  StreamStub* stub = zelFSCreateStub("limit:other.bin", 1);
  expect(stub != nullptr, "a stub opens once a descriptor is free");
  zelFSDeleteStub(stub);

  // All closed, as many open again: no failed attempt kept one.
  for (OpenRecord* record : records) zelfsCloseFile(record);
  records = openAll();
  expect(records.size() == fitted, "as many records open after closing all");
  for (OpenRecord* record : records) zelfsCloseFile(record);
  zelfsCloseDir(dir);
  zelFSUnmountPath("limit:");
  expect(zelfs_test::OpenDescriptorCount() == before, "no descriptor is left open");
#ifdef ZELFS_TEST_LSAN
  expect(__lsan_do_recoverable_leak_check() == 0, "no memory leaked");
#endif
  std::fflush(stderr);
  _exit(failures);
}
#endif

TEST(Faults, OutOfDescriptorsOpensFailCleanlyAndRecover) {
#ifndef __linux__
  GTEST_SKIP() << "lowers RLIMIT_NOFILE in a forked child, which only POSIX systems have";
#else
  TempDir tmp;
  EXPECT_EXIT(RunOutOfDescriptors(tmp.path()), ::testing::ExitedWithCode(0), "");
#endif
}

// "plain" is a file, so "plain/x.bin" fails to open in every mode; in the
// modes that make parents "plain/" cannot be made, and the second open fails
// too.
TEST(Faults, ASecondOpenThatFailsLeavesNothingOpenOrMade) {
  TempDir tmp;
  tmp.WriteFile("plain", "données");
  DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
  ASSERT_NE(dir, nullptr);
  zelFSMountPath("plain-fault:", tmp.path().c_str());
#ifdef __linux__
  const long before = zelfs_test::OpenDescriptorCount();
#endif
  const std::string container = tmp.path() + ":plain/x.bin";
  std::vector<int32_t> modes;
  for (const zelfs_test::ModeRow& row : zelfs_test::kModeTable) modes.push_back(row.mode);
  for (int32_t mode : zelfs_test::kMaskedModes) modes.push_back(mode);
  for (int32_t mode : modes) {
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(zelfsCreateFileIndir(dir, "plain/x.bin", mode), nullptr) << mode;
      EXPECT_EQ(zelfsCreateFileIndir(dir, "plain/deeper/x.bin", mode), nullptr) << mode;
      EXPECT_EQ(zelfsCreateFile(container.c_str(), mode), nullptr) << mode;
      EXPECT_EQ(zelFSCreateStub("plain-fault:plain/x.bin", mode), nullptr) << mode;
    }
  }
#ifdef __linux__
  EXPECT_EQ(zelfs_test::OpenDescriptorCount(), before);
#endif
  zelFSUnmountPath("plain-fault:");
  zelfsCloseDir(dir);
  EXPECT_EQ(tmp.Tree(), std::vector<std::string>{"plain"});
  EXPECT_EQ(tmp.ReadFile("plain"), "données");
}

// Writes larger than the C library's buffer reach the device at once, so the
// full disk shows in the count the write returns.
TEST(Faults, AFullDiskGivesAShortWrite) {
#ifndef __linux__
  GTEST_SKIP() << "needs /dev/full, a Linux device that is always full";
#else
  std::error_code error;
  if (!std::filesystem::exists("/dev/full", error)) GTEST_SKIP() << "this system has no /dev/full";
  const std::vector<char> block(1 << 20, 'z');
  const int32_t size = static_cast<int32_t>(block.size());

  zelFSMountPath("full-fault:", "/dev");
  StreamStub* stub = zelFSCreateStub("full-fault:full", 1);
  zelFSUnmountPath("full-fault:");
  ASSERT_NE(stub, nullptr);
  const int32_t written = stub->write(stub->stream, block.data(), size);
  EXPECT_GE(written, 0);
  EXPECT_LT(written, size);
  zelFSDeleteStub(stub);  // the flush on close fails too; nothing crashes

  DirHandle* dev = zelfsOpenDir("/dev");
  ASSERT_NE(dev, nullptr);
  for (OpenRecord* file : {zelfsCreateFileIndir(dev, "full", 2), zelfsCreateFile("/dev/full", 4)}) {
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zelfsWrite(file, "z", 1), 1);  // buffered: the device is not asked yet
    const int32_t count = zelfsWrite(file, block.data(), size);
    EXPECT_GE(count, 0);
    EXPECT_LT(count, size);
    zelfsCloseFile(file);
  }
  zelfsCloseDir(dev);
#endif
}

// A path too large for the process to copy: the copy's allocation fails
// inside the library, and the export gives its failure result instead of
// ending the process (a mingw C++ host cannot catch what a DLL with its own
// runtime throws). On 32-bit Windows a few hundred MB is enough; natively the
// address space is limited for the duration.
TEST(Faults, APathTooLargeToCopyGivesTheFailureResults) {
#if defined(ZELFS_TEST_LSAN) || defined(ZELFS_TEST_TSAN)
  GTEST_SKIP() << "the sanitizer's allocator reserves its address space at start and dies on "
                  "exhaustion; the allocation-failure tests cover this build";
#else
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::strstr(preload, "vgpreload"))
    GTEST_SKIP() << "valgrind's allocator ends the process on exhaustion; the allocation-failure "
                    "tests cover this build";
#if defined(_WIN32)
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit Windows process has room to copy it";
  // As large as the test can make itself in 2 GiB, so that the library's
  // copies of it (and its UTF-16 form, twice the size) cannot all fit.
  const std::size_t sizes[] = {std::size_t{700} << 20, std::size_t{512} << 20,
                               std::size_t{384} << 20};
#elif defined(__linux__)
  const std::size_t sizes[] = {std::size_t{300} << 20};
#else
  GTEST_SKIP() << "needs a 32-bit address space or RLIMIT_AS";
#endif
  // One text serves both forms: "huge:aaaa...", and past the name the
  // system path "aaaa...".
  std::string text;
  for (std::size_t size : sizes) {
    try {
      text.assign(size, 'a');
      break;
    } catch (const std::bad_alloc&) {
      text = std::string();
    }
  }
  if (text.empty()) GTEST_SKIP() << "the test itself could not allocate " << sizes[0] << " bytes";
  text.replace(0, 5, "huge:");
  const char* virtualPath = text.c_str();
  const char* huge = virtualPath + 5;
  TempDir tmp;
  zelFSMountPath("huge:", tmp.path().c_str());
#ifdef __linux__
  // Room for the test's own work, not for another copy of the path.
  struct rlimit saved;
  getrlimit(RLIMIT_AS, &saved);
  long pages = 0;
  {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
    std::fclose(statm);
  }
  struct rlimit limited = saved;
  limited.rlim_cur =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
#endif
  zelfsBool answer = 2;
  DirHandle* dir = zelfsOpenDir(huge);
  const int32_t openDirCode = zelfsGetLastError();
  OpenRecord* file = zelfsCreateFile(huge, 1);
  const int32_t createFileCode = zelfsGetLastError();
  StreamStub* stub = zelFSCreateStub(virtualPath, 1);
  const int32_t stubCode = zelfsGetLastError();
  DirHandle* root = nullptr;
#ifdef __linux__
  setrlimit(RLIMIT_AS, &saved);
#endif
  root = zelfsOpenDir(tmp.path().c_str());
  ASSERT_NE(root, nullptr);
#ifdef __linux__
  setrlimit(RLIMIT_AS, &limited);
#endif
  const zelfsBool asked = zelfsIsFileExist(root, huge, &answer);
  const int32_t askCode = zelfsGetLastError();
#ifdef __linux__
  setrlimit(RLIMIT_AS, &saved);
#endif
  zelfsCloseDir(root);
  zelFSUnmountPath("huge:");

  // Out of memory, or (where a copy did fit) refused by the system as too
  // long: a failure either way, and the process goes on.
  const auto failedRightly = [](int32_t code) {
    return code == ZELFS_ERR_OUT_OF_MEMORY || code == ZELFS_ERR_TOO_LONG;
  };
  EXPECT_EQ(dir, nullptr);
  EXPECT_TRUE(failedRightly(openDirCode)) << zelfsGetErrorText(openDirCode);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(failedRightly(createFileCode)) << zelfsGetErrorText(createFileCode);
  EXPECT_EQ(stub, nullptr);
  EXPECT_TRUE(failedRightly(stubCode)) << zelfsGetErrorText(stubCode);
  if (asked) {
    EXPECT_EQ(answer, 0);  // the system's answer for a name it cannot hold
  } else {
    EXPECT_TRUE(failedRightly(askCode)) << zelfsGetErrorText(askCode);
    EXPECT_EQ(answer, 2);
  }
  EXPECT_EQ(tmp.Tree(), std::vector<std::string>{});
#endif
}

// A child process the host starts after opening a file does not get the
// file: natively the descriptor is close-on-exec; on Windows the handle is
// not inheritable, so once the record is closed the file can be deleted even
// while the child runs.
TEST(Faults, ChildProcessesDoNotInheritOpenFiles) {
  TempDir tmp;
  DirHandle* dir = zelfsOpenDir(tmp.path().c_str());
  ASSERT_NE(dir, nullptr);
  OpenRecord* file = zelfsCreateFileIndir(dir, "hérité.txt", 1);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(zelfsWrite(file, "x", 1), 1);
#ifdef __linux__
  // The descriptor that names the file carries FD_CLOEXEC.
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (error || target.filename() != zelfs_test::FsPath("hérité.txt")) continue;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ++found;
  }
  EXPECT_EQ(found, 1);
  zelfsCloseFile(file);
#elif defined(_WIN32)
  // A child made with inheritance on, left suspended so it holds what it got.
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &child));
  zelfsCloseFile(file);
  std::error_code error;
  const bool removed = std::filesystem::remove(zelfs_test::FsPath(tmp / "hérité.txt"), error);
  TerminateProcess(child.hProcess, 0);
  WaitForSingleObject(child.hProcess, 10000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_TRUE(removed) << error.message();
#else
  zelfsCloseFile(file);
  GTEST_SKIP() << "no way to look at a child's descriptors here";
#endif
  zelfsCloseDir(dir);
}

}  // namespace
