// Two builds of the library side by side in one process, beside the system's
// own calls: each build is loaded by its own path (dlopen natively,
// LoadLibraryW on Windows), given the same mounts and handles, and timed on
// the same calls in interleaved rounds (the order of the sides turns every
// round), so drift in the machine's speed falls on all of them. Prints, per
// case, each side's median time per call, the ratio of the second build to
// the first, and each build against the system's calls where a case has
// them. bench/ab builds both libraries and runs it.
//
//   ab OLD_LIBRARY NEW_LIBRARY DIRECTORY [ROUNDS] [--new-first]
//
// The library loaded second runs about 0.5 to 1.5% slower on the open case
// natively, whichever it is (where its code and data fall), so bench/ab runs
// both load orders: --new-first loads NEW_LIBRARY first; what is printed is
// NEW against OLD either way.
//
// Cases: a resolution with 1 and 10,000 mounts; open + read 4 KiB + close by
// stub, by a handle, by a case-insensitive handle and by plain path
// (zelfsCreateFile), beside open/read/close (CreateFileW/ReadFile/
// CloseHandle on Windows); is a file there, through a handle and a
// case-insensitive one, beside stat (GetFileAttributesW); a 16 MiB file read
// by stub in 64 KiB reads, beside read(2) (ReadFile). The files sit in a
// directory with a name outside ASCII, as a host's often do.
//
// DIRECTORY must exist and be empty; the program writes its files into it,
// mounts it as "app:" (and 9,999 more names for the second case) and
// removes the files when it ends.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zelfs.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct Library {
  void(ZELFS_CALL* mount)(const char*, const char*);
  void(ZELFS_CALL* unmount)(const char*);
  int32_t(ZELFS_CALL* resolve)(const char*, char*, int32_t);
  StreamStub*(ZELFS_CALL* createStub)(const char*, int32_t);
  void(ZELFS_CALL* deleteStub)(StreamStub*);
  DirHandle*(ZELFS_CALL* openDirEx)(const char*, uint32_t);
  void(ZELFS_CALL* closeDir)(DirHandle*);
  OpenRecord*(ZELFS_CALL* createFileIndir)(DirHandle*, const char*, int32_t);
  OpenRecord*(ZELFS_CALL* createFile)(const char*, int32_t);
  int32_t(ZELFS_CALL* read)(OpenRecord*, void*, int32_t);
  void(ZELFS_CALL* closeFile)(OpenRecord*);
  zelfsBool(ZELFS_CALL* isFileExist)(DirHandle*, const char*, zelfsBool*);
  DirHandle* dir = nullptr;    // on the directory
  DirHandle* ciDir = nullptr;  // the same, ignoring case
};

template <typename Function>
bool Bind(void* symbol, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(symbol));
  return symbol != nullptr;
}

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        &wide[0], static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(units));
  return wide;
}
#endif

bool Load(const char* path, Library& library) {
#ifdef _WIN32
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  if (!module) return false;
  auto find = [module](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
  };
#else
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  auto find = [module](const char* name) { return dlsym(module, name); };
#endif
  return Bind(find("zelFSMountPath"), library.mount) &&
         Bind(find("zelFSUnmountPath"), library.unmount) &&
         Bind(find("zelFSZelToSyspath"), library.resolve) &&
         Bind(find("zelFSCreateStub"), library.createStub) &&
         Bind(find("zelFSDeleteStub"), library.deleteStub) &&
         Bind(find("zelfsOpenDirEx"), library.openDirEx) &&
         Bind(find("zelfsCloseDir"), library.closeDir) &&
         Bind(find("zelfsCreateFileIndir"), library.createFileIndir) &&
         Bind(find("zelfsCreateFile"), library.createFile) &&
         Bind(find("zelfsRead"), library.read) && Bind(find("zelfsCloseFile"), library.closeFile) &&
         Bind(find("zelfsIsFileExist"), library.isFileExist);
}

constexpr const char* kLevel = "données";
constexpr const char* kSmallRel = "données/café.bin";
constexpr const char* kBigRel = "données/énorme.bin";
constexpr const char* kVirtual = "app:données/café.bin";
constexpr const char* kBigVirtual = "app:données/énorme.bin";
constexpr std::size_t kSmallSize = 4096;
constexpr std::size_t kBigSize = 16u << 20;
constexpr std::size_t kChunk = 64u << 10;
constexpr int kExtraMounts = 9999;

std::string smallPath, bigPath, missingPath;  // full paths
char buffer[kChunk];

bool Resolve(const Library& library) {
  char path[260];
  return library.resolve(kVirtual, path, sizeof path) > 0;
}

bool ReadClose(const Library& library, OpenRecord* record) {
  if (!record) return false;
  const bool read = library.read(record, buffer, kSmallSize) == kSmallSize;
  library.closeFile(record);
  return read;
}

bool OrcStub(const Library& library) {
  StreamStub* stub = library.createStub(kVirtual, 0);
  if (!stub) return false;
  const bool read = stub->read(stub->stream, buffer, kSmallSize) == kSmallSize;
  library.deleteStub(stub);
  return read;
}

bool OrcHandle(const Library& library) {
  return ReadClose(library, library.createFileIndir(library.dir, kSmallRel, 0));
}

bool OrcCiHandle(const Library& library) {
  return ReadClose(library, library.createFileIndir(library.ciDir, kSmallRel, 0));
}

bool OrcPath(const Library& library) {
  return ReadClose(library, library.createFile(smallPath.c_str(), 0));
}

bool Exists(const Library& library) {
  zelfsBool exists = 0;
  return library.isFileExist(library.dir, smallPath.c_str(), &exists) && exists;
}

bool ExistsCi(const Library& library) {
  zelfsBool exists = 0;
  return library.isFileExist(library.ciDir, smallPath.c_str(), &exists) && exists;
}

// A name beside the file that is not there.
bool ExistsMiss(const Library& library) {
  zelfsBool exists = 1;
  return library.isFileExist(library.dir, missingPath.c_str(), &exists) && !exists;
}

bool Read64k(const Library& library) {
  StreamStub* stub = library.createStub(kBigVirtual, 0);
  if (!stub) return false;
  std::size_t total = 0;
  int32_t got;
  while ((got = stub->read(stub->stream, buffer, kChunk)) > 0)
    total += static_cast<std::size_t>(got);
  library.deleteStub(stub);
  return total == kBigSize;
}

// The system's own calls, with the flags the library gives them.
#ifdef _WIN32
std::wstring smallW, bigW, missingW;

HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SystemOrc(const Library&) {
  HANDLE file = OpenForReading(smallW);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  const BOOL ok = ReadFile(file, buffer, kSmallSize, &got, nullptr);
  CloseHandle(file);
  return ok && got == kSmallSize;
}

bool SystemExists(const Library&) {
  const DWORD attributes = GetFileAttributesW(smallW.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SystemExistsMiss(const Library&) {
  return GetFileAttributesW(missingW.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool SystemRead64k(const Library&) {
  HANDLE file = OpenForReading(bigW);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::size_t total = 0;
  DWORD got = 0;
  while (ReadFile(file, buffer, kChunk, &got, nullptr) && got > 0) total += got;
  CloseHandle(file);
  return total == kBigSize;
}

bool MakeLevel(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr); }
void RemoveLevel(const std::string& path) { RemoveDirectoryW(Wide(path).c_str()); }
void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }
FILE* OpenForWriting(const std::string& path) { return _wfopen(Wide(path).c_str(), L"wb"); }
#else
bool SystemOrc(const Library&) {
  const int fd = open(smallPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, buffer, kSmallSize);
  close(fd);
  return got == static_cast<ssize_t>(kSmallSize);
}

bool SystemExists(const Library&) {
  struct stat info;
  return stat(smallPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool SystemExistsMiss(const Library&) {
  struct stat info;
  return stat(missingPath.c_str(), &info) != 0;
}

bool SystemRead64k(const Library&) {
  const int fd = open(bigPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t total = 0;
  ssize_t got;
  while ((got = read(fd, buffer, kChunk)) > 0) total += static_cast<std::size_t>(got);
  close(fd);
  return total == kBigSize;
}

bool MakeLevel(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }
void RemoveLevel(const std::string& path) { rmdir(path.c_str()); }
void RemoveFile(const std::string& path) { std::remove(path.c_str()); }
FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }
#endif

bool WriteBytes(const std::string& path, std::size_t size) {
  FILE* out = OpenForWriting(path);
  if (!out) return false;
  std::vector<char> bytes(kChunk, 'x');
  bool written = true;
  for (std::size_t done = 0; done < size; done += kChunk)
    written = written && std::fwrite(bytes.data(), 1, std::min(kChunk, size - done), out) ==
                             std::min(kChunk, size - done);
  return std::fclose(out) == 0 && written;
}

void MountOthers(const Library& library, const std::string& root, bool mount) {
  char name[32];
  for (int i = 1; i <= kExtraMounts; ++i) {
    std::snprintf(name, sizeof name, "m%05d:", i);
    if (mount)
      library.mount(name, root.c_str());
    else
      library.unmount(name);
  }
}

struct Case {
  const char* name;
  bool (*call)(const Library&);
  bool (*system)(const Library&);  // the system's own calls, or null
  bool manyMounts;
  int calls;  // per timed batch
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ab OLD_LIBRARY NEW_LIBRARY DIRECTORY [ROUNDS] [--new-first]\n");
    return 2;
  }
  const bool newFirst = argc > 5 && std::strcmp(argv[5], "--new-first") == 0;
  Library libraries[2];
  for (int k = 0; k < 2; ++k) {
    const int i = newFirst ? 1 - k : k;
    if (!Load(argv[1 + i], libraries[i])) {
      std::fprintf(stderr, "ab: cannot load %s\n", argv[1 + i]);
      return 1;
    }
  }
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 31;
  const std::string root = std::string(argv[3]) + "/";
  smallPath = root + kSmallRel;
  bigPath = root + kBigRel;
  missingPath = smallPath + ".none";
#ifdef _WIN32
  smallW = Wide(smallPath);
  missingW = Wide(missingPath);
  bigW = Wide(bigPath);
#endif
  if (!MakeLevel(root + kLevel) || !WriteBytes(smallPath, kSmallSize) ||
      !WriteBytes(bigPath, kBigSize)) {
    std::fprintf(stderr, "ab: cannot write the files in %s\n", root.c_str());
    return 1;
  }
  for (Library& library : libraries) {
    library.mount("app:", root.c_str());
    library.dir = library.openDirEx(root.c_str(), 0);
    library.ciDir = library.openDirEx(root.c_str(), ZELFS_MATCH_CASE_INSENSITIVE);
  }

  const Case cases[] = {
      {"resolve/mounts:1", Resolve, nullptr, false, 200000},
      {"resolve/mounts:10000", Resolve, nullptr, true, 200000},
      {"open_read_close/stub", OrcStub, SystemOrc, false, 200},
      {"open_read_close/handle", OrcHandle, SystemOrc, false, 200},
      {"open_read_close/ci_handle", OrcCiHandle, SystemOrc, false, 200},
      {"open_read_close/path", OrcPath, SystemOrc, false, 200},
      {"exists/handle", Exists, SystemExists, false, 2000},
      {"exists/ci_handle", ExistsCi, SystemExists, false, 2000},
      {"exists_miss/handle", ExistsMiss, SystemExistsMiss, false, 2000},
      {"read_64k/stub", Read64k, SystemRead64k, false, 2},
  };
  std::printf("%-26s %11s %11s %11s %8s %8s %8s\n", "", "system", "old", "new", "new/old",
              "old/sys", "new/sys");
  int status = 0;
  for (const Case& c : cases) {
    if (c.manyMounts)
      for (const Library& library : libraries) MountOthers(library, root, true);
    // Sides 0 and 1 are the builds, 2 the system's calls; the order turns
    // every round.
    const int sides = c.system ? 3 : 2;
    std::vector<double> times[3];
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < sides; ++k) {
        const int which = (round + k) % sides;
        const Library& library = libraries[which < 2 ? which : 0];
        bool (*call)(const Library&) = which < 2 ? c.call : c.system;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < c.calls; ++i)
          if (!call(library)) status = 1;
        const auto end = std::chrono::steady_clock::now();
        times[which].push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                               c.calls);
      }
    }
    if (c.manyMounts)
      for (const Library& library : libraries) MountOthers(library, root, false);
    const double before = Median(times[0]), after = Median(times[1]);
    if (c.system) {
      const double system = Median(times[2]);
      std::printf("%-26s %8.1f ns %8.1f ns %8.1f ns %8.3f %8.3f %8.3f\n", c.name, system, before,
                  after, after / before, before / system, after / system);
    } else {
      std::printf("%-26s %11s %8.1f ns %8.1f ns %8.3f\n", c.name, "", before, after,
                  after / before);
    }
  }
  for (const Library& library : libraries) {
    library.closeDir(library.dir);
    library.closeDir(library.ciDir);
    library.unmount("app:");
  }
  RemoveFile(smallPath);
  RemoveFile(bigPath);
  RemoveLevel(root + kLevel);
  if (status) std::fprintf(stderr, "ab: a call failed\n");
  return status;
}
