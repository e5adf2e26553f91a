/* A host built with the MSVC ABI and no C runtime at all: compiled by clang
 * for i686-pc-windows-msvc, linked by lld-link against zelfs.lib (and a
 * kernel32.lib made the same way), entered at HostMain. It reaches zelfs.dll
 * as a Visual C++ program does: through the import library's names, the
 * header's __cdecl, and the StreamStub record as this compiler lays it out.
 *
 * In its working directory (made empty for each run) it writes a file
 * through a stub, creating its directory; reads it back through a second
 * stub and through a file record; resolves the virtual path; lists the
 * directory, with the names freed inside the library. It prints
 * "msvc_host: ok" and exits 0, or names the failed check and exits 1. */
#include <stddef.h>
#include <stdint.h>

#include "zelfs.h"

/* The kernel32 functions it calls, declared here: no Windows headers. */
typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

#define kStandardOutput ((unsigned long)-11)
#define kStandardError ((unsigned long)-12)

static size_t Length(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

static int Same(const void* a, const void* b, size_t size) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  size_t i;
  for (i = 0; i < size; ++i) {
    if (x[i] != y[i]) {
      return 0;
    }
  }
  return 1;
}

static void Print(unsigned long which, const char* text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(which), text, (unsigned long)Length(text), &written, NULL);
}

static void Fail(int line, const char* what) {
  char number[12];
  int at = (int)sizeof number - 1;
  number[at] = '\0';
  do {
    number[--at] = (char)('0' + line % 10);
    line /= 10;
  } while (line > 0 && at > 0);
  Print(kStandardError, "msvc_host.c:");
  Print(kStandardError, number + at);
  Print(kStandardError, ": check failed: ");
  Print(kStandardError, what);
  Print(kStandardError, "\n");
  ExitProcess(1);
}

#define CHECK(condition)          \
  do {                            \
    if (!(condition)) {           \
      Fail(__LINE__, #condition); \
    }                             \
  } while (0)

/* The source is UTF-8, and so are the strings clang makes of it. */
static const char kText[] = "written by a host on the MSVC ABI: café жук\n";
static const char kVirtual[] = "msvc:données/café.txt";
static const char kSystem[] = "./données/café.txt";
static const char kRel[] = "données/café.txt";

static void ThroughStubs(void) {
  const int32_t size = (int32_t)Length(kText);
  char buffer[128];
  StreamStub* stub = zelFSCreateStub(kVirtual, 1); /* creates the directory */
  CHECK(stub != NULL);
  CHECK(stub->write(stub->stream, kText, size) == size);
  CHECK(stub->tell(stub->stream) == size);
  zelFSDeleteStub(stub);

  stub = zelFSCreateStub(kVirtual, 0);
  CHECK(stub != NULL);
  CHECK(stub->read(stub->stream, buffer, (int32_t)sizeof buffer) == size);
  CHECK(Same(buffer, kText, (size_t)size));
  CHECK(stub->eof(stub->stream) != 0);
  CHECK(stub->seek(stub->stream, 8, 0) == 0);
  CHECK(stub->tell(stub->stream) == 8);
  CHECK(stub->read(stub->stream, buffer, 2) == 2);
  CHECK(Same(buffer, kText + 8, 2));
  CHECK(stub->seek(stub->stream, 0, 7) == -1);
  zelFSDeleteStub(stub);
}

static void ThroughHandles(void) {
  const int32_t size = (int32_t)Length(kText);
  char buffer[128];
  char* name = NULL;
  DirHandle* dir = zelfsOpenDir(".");
  OpenRecord* record;
  CHECK(dir != NULL);

  record = zelfsCreateFileIndir(dir, kRel, 0);
  CHECK(record != NULL);
  CHECK(zelfsRead(record, buffer, (int32_t)sizeof buffer) == size);
  CHECK(Same(buffer, kText, (size_t)size));
  CHECK(zelfsTell(record) == size);
  zelfsCloseFile(record);

  record = zelfsCreateEnumIndir(dir, "données/");
  CHECK(record != NULL);
  CHECK(zelfsMoveNext(record));
  CHECK(zelfsIsDirectory(record) == 0);
  CHECK(zelfsGetFullName(record, &name));
  CHECK(Length(name) == Length(kRel) && Same(name, kRel, Length(kRel)));
  zelfsFreeString(name); /* no C runtime here: the library's own heap */
  CHECK(!zelfsMoveNext(record));
  zelfsCloseEnum(record);
  zelfsCloseDir(dir);
}

void HostMain(void) {
  char path[64];
  const int32_t length = (int32_t)Length(kSystem);
  CHECK(zelfsGetVersion() == ZELFS_VERSION);
  zelFSInitFileSystem();
  zelFSMountPath("msvc:", ".");
  CHECK(zelFSZelToSyspath(kVirtual, NULL, 0) == length);
  CHECK(zelFSZelToSyspath(kVirtual, path, (int32_t)sizeof path) == length);
  CHECK(Same(path, kSystem, (size_t)length + 1));
  ThroughStubs();
  ThroughHandles();
  zelFSUnmountPath("msvc:");
  CHECK(zelFSCreateStub(kVirtual, 0) == NULL); /* unmounted */
  Print(kStandardOutput, "msvc_host: ok\n");
  ExitProcess(0);
}
