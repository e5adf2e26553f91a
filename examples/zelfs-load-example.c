/* zelfs-load-example: a host that is not linked with the library but loads
 * it while it runs (LoadLibraryW on Windows, dlopen elsewhere), finds each
 * export it calls by name, and calls it through the header's function types.
 * It drives one file: writes DIR/chargé/café.txt (the open makes chargé/),
 * closes it checked, opens it again and reads it back.
 *
 *   zelfs-load-example DIR
 *
 * The library is zelfs.dll or libzelfs.so.0, looked for beside the program
 * first, then where the system looks for libraries.
 *
 * Exit status: 0 done, 1 the library or an export was not found, 2 bad
 * arguments, 3 a call failed. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* readlink */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelfs.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

enum { kDone = 0, kNotLoaded = 1, kBadArguments = 2, kFailed = 3 };

static const char kFile[] = "charg\xC3\xA9/caf\xC3\xA9.txt";
static const char kText[] =
    "loaded at run time: donn\xC3\xA9"
    "es\n";

/* Any function pointer; converted to an export's own type before the call. */
typedef void (*AnyFunction)(void);

#ifdef _WIN32
typedef HMODULE Library;
static const char kLibraryName[] = "zelfs.dll";

static Library Load(void) { return LoadLibraryW(L"zelfs.dll"); }
static void Unload(Library library) { FreeLibrary(library); }
static AnyFunction Find(Library library, const char* name) {
  return (AnyFunction)GetProcAddress(library, name);
}
#else
typedef void* Library;
static const char kLibraryName[] = "libzelfs.so.0";

/* Beside the program first, as Windows looks for a DLL, then where the
 * system looks (LD_LIBRARY_PATH, its cache). The program's directory comes
 * from /proc/self/exe, not from a run path of $ORIGIN: a sanitizer's dlopen,
 * standing in for the real one, would hide the program's run path. */
static Library Load(void) {
  char path[4096];
  const ssize_t room = (ssize_t)(sizeof path - sizeof kLibraryName);
  const ssize_t length = readlink("/proc/self/exe", path, (size_t)room);
  if (length > 0 && length < room) {
    char* slash;
    path[length] = '\0';
    slash = strrchr(path, '/');
    if (slash != NULL) {
      Library library;
      strcpy(slash + 1, kLibraryName);
      library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (library != NULL) {
        return library;
      }
    }
  }
  return dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
}
static void Unload(Library library) { dlclose(library); }
/* dlsym gives the address as a void*, which ISO C does not convert to a
 * function pointer; POSIX promises the two have one representation. */
static AnyFunction Find(Library library, const char* name) {
  void* address = dlsym(library, name);
  AnyFunction function = NULL;
  if (address != NULL && sizeof address == sizeof function) {
    memcpy(&function, &address, sizeof function);
  }
  return function;
}
#endif

/* The exports this host calls, each under its own name and type. */
typedef struct Api {
  zelfsGetLastError_fn zelfsGetLastError;
  zelfsGetErrorText_fn zelfsGetErrorText;
  zelfsOpenDir_fn zelfsOpenDir;
  zelfsCloseDir_fn zelfsCloseDir;
  zelfsCreateFileIndir_fn zelfsCreateFileIndir;
  zelfsWrite_fn zelfsWrite;
  zelfsRead_fn zelfsRead;
  zelfsCloseFileChecked_fn zelfsCloseFileChecked;
  zelfsCloseFile_fn zelfsCloseFile;
} Api;

/* Finds every member of api by its export's name; false, with the missing
 * name printed, when one is not there. */
static int FindAll(Library library, Api* api) {
#define ZELFS_FIND(name)                                           \
  if ((api->name = (name##_fn)Find(library, #name)) == NULL) {     \
    fprintf(stderr, "%s has no export %s\n", kLibraryName, #name); \
    return 0;                                                      \
  }
  ZELFS_FIND(zelfsGetLastError)
  ZELFS_FIND(zelfsGetErrorText)
  ZELFS_FIND(zelfsOpenDir)
  ZELFS_FIND(zelfsCloseDir)
  ZELFS_FIND(zelfsCreateFileIndir)
  ZELFS_FIND(zelfsWrite)
  ZELFS_FIND(zelfsRead)
  ZELFS_FIND(zelfsCloseFileChecked)
  ZELFS_FIND(zelfsCloseFile)
#undef ZELFS_FIND
  return 1;
}

static int Failed(const Api* api, const char* call) {
  printf("%s failed: %s\n", call, api->zelfsGetErrorText(api->zelfsGetLastError()));
  return kFailed;
}

/* Writes the file under dir, then reads it back and prints it. */
static int DriveOneFile(const Api* api, DirHandle* dir) {
  const int32_t size = (int32_t)strlen(kText);
  char buffer[64];
  int32_t count;
  OpenRecord* file = api->zelfsCreateFileIndir(dir, kFile, 1);
  if (file == NULL) {
    return Failed(api, "zelfsCreateFileIndir (writing)");
  }
  count = api->zelfsWrite(file, kText, size);
  if (!api->zelfsCloseFileChecked(file) || count != size) {
    return Failed(api, "zelfsWrite");
  }
  printf("wrote %ld bytes to %s\n", (long)count, kFile);

  file = api->zelfsCreateFileIndir(dir, kFile, 0);
  if (file == NULL) {
    return Failed(api, "zelfsCreateFileIndir (reading)");
  }
  count = api->zelfsRead(file, buffer, (int32_t)sizeof buffer);
  api->zelfsCloseFile(file);
  if (count != size || memcmp(buffer, kText, (size_t)size) != 0) {
    printf("read back %ld bytes, not what was written\n", (long)count);
    return kFailed;
  }
  printf("read back %ld bytes: %.*s", (long)count, (int)count, buffer);
  return kDone;
}

int main(int argc, char** argv) {
  Library library;
  Api api;
  DirHandle* dir;
  int status;
  if (argc != 2 || argv[1][0] == '\0') {
    fputs("usage: zelfs-load-example DIR\n", stderr);
    return kBadArguments;
  }
  library = Load();
  if (library == NULL) {
#ifdef _WIN32
    fprintf(stderr, "cannot load %s (error %lu)\n", kLibraryName, (unsigned long)GetLastError());
#else
    fprintf(stderr, "cannot load %s (%s)\n", kLibraryName, dlerror());
#endif
    return kNotLoaded;
  }
  if (!FindAll(library, &api)) {
    Unload(library);
    return kNotLoaded;
  }
  dir = api.zelfsOpenDir(argv[1]);
  if (dir == NULL) {
    status = Failed(&api, "zelfsOpenDir");
  } else {
    status = DriveOneFile(&api, dir);
    api.zelfsCloseDir(dir);
  }
  Unload(library);
  return status;
}
