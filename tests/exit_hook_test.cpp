// A host that exits with names still mounted and never unmounts them: the
// library's exit hook must then release the mount table, every entry and
// every back-end.
//
// LeakSanitizer alone cannot see a missing hook: the table stays reachable
// from the library's own pointer to it, and reachable memory is not a leak.
// So, natively, this program replaces the global operator new and delete for
// the whole process (the library's allocations included) and counts the
// blocks alive. Its own exit handler is registered before the library's, so
// it runs after the hook, and fails the program unless the count is back to
// what it was when main began. LeakSanitizer, in the sanitizer build, then
// checks that nothing the hook released was lost on the way.
//
// On Windows the DLL carries its own C++ runtime, whose operator new this
// program cannot replace: there the program checks only that the process
// exits cleanly once the hook has run at the DLL's unloading.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "zelfs.h"

namespace {

#if !defined(_WIN32)
long live = 0;  // blocks from operator new not yet deleted
long atStart = 0;
#endif

int Fail(const char* what) {
  std::fprintf(stderr, "exit hook test: %s\n", what);
  return 1;
}

}  // namespace

#if !defined(_WIN32)

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  ++live;
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) ++live;
  return block;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept {
  if (!block) return;
  --live;
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace {

void CheckReleased() {
  if (live != atStart) {
    std::fprintf(stderr, "exit hook test: %ld blocks still allocated after the exit hook\n",
                 live - atStart);
    std::_Exit(1);
  }
}

}  // namespace

#endif

namespace {

int Run() {
  std::error_code error;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      std::filesystem::u8path(
          "zelfs-exit-hook-données-" +
          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  const char* const dirs[] = {"café", "жук", "données"};
  for (const char* dir : dirs) {
    if (!std::filesystem::create_directories(scratch / std::filesystem::u8path(dir), error)) {
      return Fail("cannot make the scratch directories");
    }
  }
  auto at = [&](const char* dir) { return (scratch / std::filesystem::u8path(dir)).u8string(); };
  const std::string cafe = at("café"), zhuk = at("жук"), donnees = at("données");

#if !defined(_WIN32)
  const long beforeMount = live;
#endif
  zelFSMountPath("app:", cafe.c_str());
#if !defined(_WIN32)
  // The count sees the library's allocations, or it would prove nothing.
  if (live <= beforeMount) return Fail("the library's allocations are not counted");
#endif
  zelFSMountPath("жук:", zhuk.c_str());
  zelFSMountPath("données:", donnees.c_str());
  zelFSMountPath("app:", zhuk.c_str());                      // ignored: app: stays
  zelFSMountPath("manquant:", (cafe + "/missing").c_str());  // ignored: no directory
  zelFSMountPath("sans-deux-points", zhuk.c_str());          // kept, never resolves
  zelFSUnmountPath("données:");                              // one entry goes before exit

  StreamStub* stub = zelFSCreateStub("logs/café.txt", 1);
  if (!stub) return Fail("cannot open a stub on app:");
  if (stub->write(stub->stream, "abc", 3) != 3) return Fail("cannot write through the stub");
  zelFSDeleteStub(stub);
  if (zelFSZelToSyspath("жук:x", nullptr, 0) == 0) return Fail("жук: is not mounted");

  // The directories go; the mounts on them stay in the table until exit.
  std::filesystem::remove_all(scratch, error);
  return 0;
}

}  // namespace

int main() {
#if !defined(_WIN32)
  atStart = live;
  // Registered before the library registers its hook (on its first mount),
  // so it runs after the hook.
  if (std::atexit(CheckReleased) != 0) return Fail("cannot register the exit check");
#endif
  return Run();
}
