/* A host that loads the library, uses it and unloads it, 5,000 times in one
   process, as a plugin host or an editor reloading its tools does. Every
   cycle starts with no error code, a failing call sets the right one, and
   the library is really gone after the unload. On Windows a process has
   1,088 TLS slots: a DLL that kept one per load (its own, or its static
   runtime's) would stop loading, or abort, long before the end.
   The argument names the library (a path natively; under Wine the DLL's
   name, found beside this program). */
#include <stdio.h>
#include <string.h>

/* Any function pointer; converted to an export's own type before the call. */
typedef void (*AnyFunction)(void);

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
typedef HMODULE Library;
static Library Load(const char* path) { return LoadLibraryA(path); }
static AnyFunction Find(Library library, const char* name) {
  return (AnyFunction)GetProcAddress(library, name);
}
static void Unload(Library library) { FreeLibrary(library); }
static int StillLoaded(const char* path) { return GetModuleHandleA(path) != NULL; }
#else
#include <dlfcn.h>
typedef void* Library;
static Library Load(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
/* dlsym gives a void*; POSIX promises a function pointer has the same
   representation. */
static AnyFunction Find(Library library, const char* name) {
  void* address = dlsym(library, name);
  AnyFunction function = NULL;
  if (address != NULL && sizeof address == sizeof function)
    memcpy(&function, &address, sizeof function);
  return function;
}
static void Unload(Library library) { dlclose(library); }
static int StillLoaded(const char* path) {
  Library library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return 0;
  dlclose(library);
  return 1;
}
#endif

#include "zelfs.h"

typedef DirHandle*(ZELFS_CALL* OpenDirFn)(const char*);
typedef int32_t(ZELFS_CALL* GetLastErrorFn)(void);

int main(int argc, char** argv) {
  const int cycles = 5000;
  int cycle;
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  for (cycle = 0; cycle < cycles; ++cycle) {
    Library library = Load(argv[1]);
    OpenDirFn openDir;
    GetLastErrorFn lastError;
    int32_t before, after;
    DirHandle* dir;
    if (!library) {
      fprintf(stderr, "cycle %d: the library did not load\n", cycle);
      return 1;
    }
    openDir = (OpenDirFn)Find(library, "zelfsOpenDir");
    lastError = (GetLastErrorFn)Find(library, "zelfsGetLastError");
    if (!openDir || !lastError) {
      fprintf(stderr, "cycle %d: an export is missing\n", cycle);
      return 1;
    }
    before = lastError();
    dir = openDir("zelfs-unload-test-no-such-directory/");
    after = lastError();
    Unload(library);
    if (before != ZELFS_OK || dir != NULL || after != ZELFS_ERR_NOT_FOUND) {
      fprintf(stderr, "cycle %d: code %d before, handle %p, code %d after (want 0, null, %d)\n",
              cycle, (int)before, (void*)dir, (int)after, (int)ZELFS_ERR_NOT_FOUND);
      return 1;
    }
    if (StillLoaded(argv[1])) {
      fprintf(stderr, "cycle %d: the library stayed loaded after the unload\n", cycle);
      return 1;
    }
  }
  printf("%d cycles, each with the right code\n", cycles);
  return 0;
}
