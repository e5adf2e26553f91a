/* A host written in C, using the library only as a C host can: through the
 * header's exports and the StreamStub record, with nothing but the C
 * standard library beside it.
 *
 * It makes a scratch directory under the current directory, mounts it, writes
 * a file through a stub (creating a subdirectory), reads it back through a
 * second stub, lists the scratch directory through the handle family, and
 * unmounts. The first failed check ends the program with a message and a
 * non-zero status.
 *
 * Cleaning up: C can remove files but not directories, and on Windows its
 * remove() reads names in the ANSI code page, not UTF-8. So the program
 * removes its files only where remove() takes UTF-8, and the test's
 * registration empties its working directory after the run. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zelfs.h"

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      exit(1);                                                                      \
    }                                                                               \
  } while (0)

static const char kText[] = "bonjour, caf\xC3\xA9 \xD0\xB6\xD1\x83\xD0\xBA\n";

static void CheckRecordLayout(void) {
  const size_t p = sizeof(void*);
  CHECK(sizeof(StreamStub) == 6 * p);
  CHECK(p != 4 || sizeof(StreamStub) == 24);
  CHECK(p != 8 || sizeof(StreamStub) == 48);
  CHECK(offsetof(StreamStub, read) == 0 * p);
  CHECK(offsetof(StreamStub, write) == 1 * p);
  CHECK(offsetof(StreamStub, tell) == 2 * p);
  CHECK(offsetof(StreamStub, seek) == 3 * p);
  CHECK(offsetof(StreamStub, eof) == 4 * p);
  CHECK(offsetof(StreamStub, stream) == 5 * p);
}

/* Makes a directory whose name no earlier run has used, and writes the name
 * to scratch. */
static void MakeScratch(char* scratch, size_t size) {
  unsigned long stamp = (unsigned long)time(NULL);
  int attempt;
  for (attempt = 0; attempt < 1000; ++attempt) {
    snprintf(scratch, size,
             "c-host-donn\xC3\xA9"
             "es-%lu-%d",
             stamp, attempt);
    CHECK(strlen(scratch) < size);
    if (zelFSCreateDirectory(scratch) == 1) {
      CHECK(zelFSCreateDirectory(scratch) == 0); /* it exists now */
      return;
    }
  }
  CHECK(!"no free scratch directory name");
}

static void WriteThroughStub(const char* virtualPath) {
  StreamStub* stub = zelFSCreateStub(virtualPath, 1);
  const int32_t size = (int32_t)strlen(kText);
  CHECK(stub != NULL);
  CHECK(stub->read != NULL && stub->write != NULL && stub->tell != NULL);
  CHECK(stub->seek != NULL && stub->eof != NULL && stub->stream != NULL);
  CHECK(stub->write(stub->stream, kText, size) == size);
  CHECK(stub->tell(stub->stream) == size);
  CHECK(stub->eof(stub->stream) == 0);
  zelFSDeleteStub(stub);
}

static void ReadThroughStub(const char* virtualPath) {
  StreamStub* stub = zelFSCreateStub(virtualPath, 0);
  const int32_t size = (int32_t)strlen(kText);
  char buffer[64];
  CHECK(stub != NULL);
  CHECK(stub->read(stub->stream, buffer, (int32_t)sizeof buffer) == size);
  CHECK(memcmp(buffer, kText, (size_t)size) == 0);
  CHECK(stub->eof(stub->stream) != 0);           /* the read asked for more than there was */
  CHECK(stub->write(stub->stream, "x", 1) == 0); /* mode 0 reads only */
  CHECK(stub->seek(stub->stream, 0, 2) == 0);
  CHECK(stub->tell(stub->stream) == size);
  CHECK(stub->seek(stub->stream, 9, 0) == 0);
  CHECK(stub->eof(stub->stream) == 0);
  CHECK(stub->read(stub->stream, buffer, 4) == 4);
  CHECK(memcmp(buffer, kText + 9, 4) == 0);
  CHECK(stub->seek(stub->stream, 0, 7) == -1);
  CHECK(stub->seek(NULL, 0, 0) == -1);
  CHECK(stub->tell(NULL) == 0);
  zelFSDeleteStub(stub);
}

/* Lists the scratch directory's root: one directory "sub" (whose full name
 * ends in '/') and one file, in whatever order the platform gives. */
static void ListThroughHandles(const char* scratch, const char* fileName) {
  DirHandle* dir = zelfsOpenDir(scratch);
  OpenRecord* listing;
  int sawSub = 0, sawFile = 0, entries = 0;
  CHECK(dir != NULL);
  listing = zelfsCreateEnumIndir(dir, "");
  CHECK(listing != NULL);
  while (zelfsMoveNext(listing)) {
    char* name = NULL;
    char* fullName = NULL;
    CHECK(zelfsGetName(listing, &name) && name != NULL);
    CHECK(zelfsGetFullName(listing, &fullName) && fullName != NULL);
    if (strcmp(name, "sub") == 0) {
      CHECK(zelfsIsDirectory(listing));
      CHECK(strcmp(fullName, "sub/") == 0);
      ++sawSub;
    } else {
      CHECK(strcmp(name, fileName) == 0);
      CHECK(!zelfsIsDirectory(listing));
      CHECK(strcmp(fullName, fileName) == 0);
      ++sawFile;
    }
    zelfsFreeString(name);
    zelfsFreeString(fullName);
    ++entries;
  }
  CHECK(entries == 2 && sawSub == 1 && sawFile == 1);
  CHECK(!zelfsMoveNext(listing)); /* the end stays the end */
  zelfsCloseEnum(listing);

  /* The subdirectory lists in turn, by the full name it was given. */
  listing = zelfsCreateEnumIndir(dir, "sub/");
  CHECK(listing != NULL);
  CHECK(zelfsMoveNext(listing));
  {
    char* fullName = NULL;
    CHECK(zelfsGetFullName(listing, &fullName));
    CHECK(strcmp(fullName, "sub/caf\xC3\xA9.txt") == 0);
    zelfsFreeString(fullName);
  }
  CHECK(!zelfsMoveNext(listing));
  zelfsCloseEnum(listing);
  zelfsCloseDir(dir);
}

static void CheckFileAt(const char* scratch, const char* rel, const char* contents) {
  char path[600];
  char buffer[64];
  const int32_t size = (int32_t)strlen(contents);
  OpenRecord* file;
  snprintf(path, sizeof path, "%s/%s", scratch, rel);
  file = zelfsCreateFile(path, 0);
  CHECK(file != NULL);
  CHECK(zelfsRead(file, buffer, (int32_t)sizeof buffer) == size);
  CHECK(memcmp(buffer, contents, (size_t)size) == 0);
  zelfsCloseFile(file);
#if !defined(_WIN32)
  CHECK(remove(path) == 0);
#endif
}

int main(void) {
  static const char kMount[] = "\xD0\xB6\xD1\x83\xD0\xBA:"; /* "жук:" */
  static const char kFile[] = "sub/caf\xC3\xA9.txt";
  static const char kSecond[] =
      "donn\xC3\xA9"
      "es.bin";
  char scratch[256];
  char virtualPath[300];
  char expected[600];
  char* resolved;
  int32_t length;

  CheckRecordLayout();
  zelFSInitFileSystem();
  MakeScratch(scratch, sizeof scratch);
  zelFSMountPath(kMount, scratch);

  /* The virtual path resolves to the scratch path, '/', and the rest. */
  snprintf(virtualPath, sizeof virtualPath, "%s%s", kMount, kFile);
  snprintf(expected, sizeof expected, "%s/%s", scratch, kFile);
  length = zelFSZelToSyspath(virtualPath, NULL, 0);
  CHECK(length == (int32_t)strlen(expected));
  resolved = (char*)malloc((size_t)length + 1);
  CHECK(resolved != NULL);
  CHECK(zelFSZelToSyspath(virtualPath, resolved, length + 1) == length);
  CHECK(strcmp(resolved, expected) == 0);
  free(resolved);

  CHECK(zelFSCreateStub(virtualPath, 0) == NULL); /* not there yet */
  WriteThroughStub(virtualPath);                  /* creates sub/ */
  ReadThroughStub(virtualPath);
  snprintf(virtualPath, sizeof virtualPath, "%s%s", kMount, kSecond);
  WriteThroughStub(virtualPath);

  ListThroughHandles(scratch, kSecond);

  zelFSUnmountPath(kMount);
  CHECK(zelFSZelToSyspath(virtualPath, NULL, 0) == 0);
  CHECK(zelFSCreateStub(virtualPath, 0) == NULL);

  /* The stubs wrote at the resolved system paths: open them there through
   * the handle family, and (where C's remove() takes UTF-8) remove them. */
  CheckFileAt(scratch, kFile, kText);
  CheckFileAt(scratch, kSecond, kText);

  puts("c host: all checks passed");
  return 0;
}
