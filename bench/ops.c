/* One kind of operation, count times, for instruction counts under callgrind
 * (bench/instructions): what the library adds to the calls beneath it is the
 * difference between a library case and its raw case, per operation.
 *
 *   zelfs_ops CASE COUNT DIR [--flags N]
 *
 * DIR must hold a.bin (4 KiB) and list/ (a directory of a few files); the
 * script makes them. Cases: orc_stdio, orc_handle, orc_stub, orc_path (open,
 * read 4 KiB, close; orc_path by the plain path, zelfsCreateFile),
 * exists_stat, exists_zelfs, read16_fread, read16_stub (16 bytes from an
 * open file, rewinding at its end), list_readdir, list_zelfs (one whole
 * listing with each entry's name and directory flag). With --flags, the
 * handle the library cases use is made with those flags. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "zelfs.h"

static char file[4096], listDir[4096];
static unsigned char buffer[4096];
static volatile unsigned long sink;

static void OrcStdio(void) {
  FILE* f = fopen(file, "rb");
  sink += fread(buffer, 1, sizeof buffer, f);
  fclose(f);
}

static DirHandle* root;
/* The same cases through a handle made with a flag (--flags N). */
static void OrcHandle(void) {
  OpenRecord* r = zelfsCreateFileIndir(root, "a.bin", 0);
  sink += (unsigned long)zelfsRead(r, buffer, (int32_t)sizeof buffer);
  zelfsCloseFile(r);
}

static void OrcPath(void) {
  OpenRecord* r = zelfsCreateFile(file, 0);
  sink += (unsigned long)zelfsRead(r, buffer, (int32_t)sizeof buffer);
  zelfsCloseFile(r);
}

static void OrcStub(void) {
  StreamStub* s = zelFSCreateStub("ops:a.bin", 0);
  sink += (unsigned long)s->read(s->stream, buffer, (int32_t)sizeof buffer);
  zelFSDeleteStub(s);
}

static void ExistsStat(void) {
  struct stat info;
  sink += stat(file, &info) == 0 && !S_ISDIR(info.st_mode);
}

static void ExistsZelfs(void) {
  zelfsBool answer = 0;
  zelfsIsFileExist(root, file, &answer);
  sink += answer;
}

static FILE* stream;
static void Read16Fread(void) {
  if (fread(buffer, 1, 16, stream) < 16) rewind(stream);
}

static StreamStub* stub;
static void Read16Stub(void) {
  if (stub->read(stub->stream, buffer, 16) < 16) stub->seek(stub->stream, 0, 0);
}

static void ListReaddir(void) {
  DIR* d = opendir(listDir);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    sink += strlen(e->d_name) + (e->d_type == DT_DIR);
  }
  closedir(d);
}

static void ListZelfs(void) {
  OpenRecord* l = zelfsCreateEnumIndir(root, "list/");
  while (zelfsMoveNext(l)) {
    char* name = NULL;
    zelfsGetName(l, &name);
    sink += strlen(name) + zelfsIsDirectory(l);
    zelfsFreeString(name);
  }
  zelfsCloseEnum(l);
}

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    void (*run)(void);
  } cases[] = {{"orc_stdio", OrcStdio},       {"orc_handle", OrcHandle},
               {"orc_stub", OrcStub},         {"orc_path", OrcPath},
               {"exists_stat", ExistsStat},   {"exists_zelfs", ExistsZelfs},
               {"read16_fread", Read16Fread}, {"read16_stub", Read16Stub},
               {"list_readdir", ListReaddir}, {"list_zelfs", ListZelfs}};
  long count, i;
  size_t c;
  uint32_t flags = 0;
  if (argc == 6 && strcmp(argv[4], "--flags") == 0) {
    flags = (uint32_t)strtoul(argv[5], NULL, 0);
    argc = 4;
  }
  if (argc != 4) {
    fprintf(stderr, "usage: zelfs_ops CASE COUNT DIR [--flags N]\n");
    return 2;
  }
  count = atol(argv[2]);
  snprintf(file, sizeof file, "%s/a.bin", argv[3]);
  snprintf(listDir, sizeof listDir, "%s/list/", argv[3]);
  root = zelfsOpenDirEx(argv[3], flags);
  zelFSMountPath("ops:", argv[3]);
  stream = fopen(file, "rb");
  stub = zelFSCreateStub("ops:a.bin", 0);
  if (!root || !stream || !stub) {
    fprintf(stderr, "zelfs_ops: %s lacks a.bin\n", argv[3]);
    return 1;
  }
  for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    if (strcmp(cases[c].name, argv[1]) != 0) continue;
    for (i = 0; i < count; ++i) cases[c].run();
    return 0;
  }
  fprintf(stderr, "zelfs_ops: no case %s\n", argv[1]);
  return 2;
}
