/* A host built against zelfs from outside its source tree: it includes the
 * header as <zelfs.h> and links the library the way its build found it. It
 * checks that the library it loaded is the header's version (and the one its
 * build expected, ZELFS_EXPECTED_VERSION). In the current directory it writes
 * a file through a directory handle, lists it, resolves it through a mount
 * and reads it back through a stub. */
#include <stdio.h>
#include <string.h>

#include <zelfs.h>

#define CHECK(condition)                                                       \
  do {                                                                         \
    if (!(condition)) {                                                        \
      fprintf(stderr, "consumer: line %d: %s failed\n", __LINE__, #condition); \
      return 1;                                                                \
    }                                                                          \
  } while (0)

int main(void) {
  /* The source is UTF-8, and so are the strings the compiler makes of it. */
  static const char kText[] = "жук";
  static const char kRel[] = "données/café.txt";
  static const char kVirtual[] = "app:données/café.txt";
  static const char kSystem[] = "./données/café.txt";
  const int32_t size = (int32_t)strlen(kText);
  char buffer[64];
  char* name = NULL;
  DirHandle* dir = zelfsOpenDir(".");
  OpenRecord* record;
  StreamStub* stub;

  CHECK(zelfsGetVersion() == ZELFS_VERSION);
#ifdef ZELFS_EXPECTED_VERSION
  CHECK(strcmp(ZELFS_VERSION_STRING, ZELFS_EXPECTED_VERSION) == 0);
#endif

  CHECK(dir != NULL);
  record = zelfsCreateFileIndir(dir, kRel, 1); /* makes the directory too */
  CHECK(record != NULL);
  CHECK(zelfsWrite(record, kText, size) == size);
  zelfsCloseFile(record);

  record = zelfsCreateEnumIndir(dir, "données/");
  CHECK(record != NULL);
  CHECK(zelfsMoveNext(record));
  CHECK(zelfsGetFullName(record, &name));
  CHECK(strcmp(name, kRel) == 0);
  zelfsFreeString(name);
  CHECK(!zelfsMoveNext(record));
  zelfsCloseEnum(record);
  zelfsCloseDir(dir);

  zelFSMountPath("app:", ".");
  CHECK(zelFSZelToSyspath(kVirtual, NULL, 0) == (int32_t)strlen(kSystem));
  CHECK(zelFSZelToSyspath(kVirtual, buffer, (int32_t)sizeof buffer) == (int32_t)strlen(kSystem));
  CHECK(strcmp(buffer, kSystem) == 0);
  stub = zelFSCreateStub(kVirtual, 0);
  CHECK(stub != NULL);
  CHECK(stub->read(stub->stream, buffer, (int32_t)sizeof buffer) == size);
  CHECK(memcmp(buffer, kText, (size_t)size) == 0);
  zelFSDeleteStub(stub);
  zelFSUnmountPath("app:");

  puts("consumer: ok");
  return 0;
}
