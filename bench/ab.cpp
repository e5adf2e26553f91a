// Two builds of the library side by side in one process: each is loaded by
// its own path (dlopen natively, LoadLibraryW on Windows), given the same
// mounts, and timed on the same calls in interleaved rounds (the order of
// the two flips every round), so drift in the machine's speed falls on both.
// Prints, per case, each build's median time per call and the ratio of the
// second build to the first. bench/ab builds both libraries and runs it.
//
//   ab OLD_LIBRARY NEW_LIBRARY DIRECTORY [ROUNDS] [--new-first]
//
// The library loaded second runs about 0.5 to 1.5% slower on the open case
// natively, whichever it is (where its code and data fall), so bench/ab runs
// both load orders: --new-first loads NEW_LIBRARY first; what is printed is
// NEW against OLD either way.
//
// DIRECTORY must exist and be empty; the program writes one small file into
// it, mounts it as "app:" (and 9,999 more names for the second case) and
// removes the file when it ends.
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
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

struct Library {
  void(ZELFS_CALL* mount)(const char*, const char*);
  void(ZELFS_CALL* unmount)(const char*);
  int32_t(ZELFS_CALL* resolve)(const char*, char*, int32_t);
  StreamStub*(ZELFS_CALL* createStub)(const char*, int32_t);
  void(ZELFS_CALL* deleteStub)(StreamStub*);
};

template <typename Function>
bool Bind(void* symbol, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(symbol));
  return symbol != nullptr;
}

bool Load(const char* path, Library& library) {
#ifdef _WIN32
  std::wstring wide(path, path + std::strlen(path));  // the build paths are ASCII
  HMODULE module = LoadLibraryW(wide.c_str());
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
         Bind(find("zelFSDeleteStub"), library.deleteStub);
}

constexpr const char* kVirtual = "app:small.bin";
constexpr int kExtraMounts = 9999;

bool Resolve(const Library& library) {
  char path[260];
  return library.resolve(kVirtual, path, sizeof path) > 0;
}

bool OpenReadClose(const Library& library) {
  StreamStub* stub = library.createStub(kVirtual, 0);
  if (!stub) return false;
  char buffer[4096];
  const bool read = stub->read(stub->stream, buffer, sizeof buffer) == sizeof buffer;
  library.deleteStub(stub);
  return read;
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
  const std::string root = argv[3];
  const std::string file = root + "/small.bin";
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::vector<char> bytes(4096, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  for (const Library& library : libraries) library.mount("app:", root.c_str());

  const Case cases[] = {
      {"resolve/mounts:1", Resolve, false, 200000},
      {"resolve/mounts:10000", Resolve, true, 200000},
      {"open_read_close/stub", OpenReadClose, false, 200},
  };
  int status = 0;
  for (const Case& c : cases) {
    if (c.manyMounts)
      for (const Library& library : libraries) MountOthers(library, root, true);
    std::vector<double> times[2];
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const int which = round % 2 ? 1 - k : k;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < c.calls; ++i)
          if (!c.call(libraries[which])) status = 1;
        const auto end = std::chrono::steady_clock::now();
        times[which].push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                               c.calls);
      }
    }
    if (c.manyMounts)
      for (const Library& library : libraries) MountOthers(library, root, false);
    const double before = Median(times[0]), after = Median(times[1]);
    std::printf("%-24s %10.1f ns %10.1f ns %7.3f\n", c.name, before, after, after / before);
  }
  for (const Library& library : libraries) library.unmount("app:");
  std::remove(file.c_str());
  if (status) std::fprintf(stderr, "ab: a call failed\n");
  return status;
}
