/* A seeded random walk through zelfs.h on a fresh tree, printing every call
 * and its result: the same seed gives the same calls, so two builds of the
 * library on one platform can be compared transcript for transcript
 * (bench/compare-release runs it against the release before a change).
 *
 *   zelfs_random_walk DIR SEED STEPS   makes DIR/walk (DIR must exist)
 *
 * Files are opened in every mode, the masked ones and those that select
 * nothing included, read, written, sought, told, flushed and closed checked;
 * directories are listed and asked about. A file is open in at most one
 * stream at a time, so no two buffers decide its bytes. A flush straight
 * after a read is not made: that is where the Windows C runtime lost data
 * and the library's own stream does not, on purpose. The raw value of the
 * stub's eof is printed as a truth value. At the end every file's bytes are
 * printed as a hash.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelfs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static uint32_t state;

static uint32_t Next(void) {
  state = state * 1103515245u + 12345u;
  return (state >> 8) & 0xFFFFFFu;
}

static uint32_t Pick(uint32_t n) { return Next() % n; }

static const char* const kNames[] = {"a.bin", "b.txt",     "d/c.bin", "d/e/f.bin",
                                     "d",     "g/h/i.bin", "d/",      "a.bin/x"};
#define NAME_COUNT (sizeof kNames / sizeof kNames[0])
static const int32_t kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 13, -5};
static const int32_t kCounts[] = {1, 2, 7, 100, 4095, 4096, 5000, 9000};
static const int32_t kOffsets[] = {-20, -3, 0, 1, 2, 5, 100, 5000};

#define SLOTS 3
static struct {
  OpenRecord* record;
  StreamStub* stub;
  int name;
  char last; /* the last operation: 'r' read, 'w' write, 's' seek, 0 none */
} slots[SLOTS];

static uint32_t Hash(const unsigned char* bytes, int32_t count) {
  uint32_t hash = 2166136261u;
  int32_t i;
  for (i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

static const char* Code(void) { return zelfsGetErrorText(zelfsGetLastError()); }

static int OpenElsewhere(int name) {
  int i;
  for (i = 0; i < SLOTS; ++i)
    if ((slots[i].record || slots[i].stub) && slots[i].name == name) return 1;
  return 0;
}

static int32_t Read(int i, void* buffer, int32_t count) {
  return slots[i].stub ? slots[i].stub->read(slots[i].stub->stream, buffer, count)
                       : zelfsRead(slots[i].record, buffer, count);
}
static int32_t Write(int i, const void* buffer, int32_t count) {
  return slots[i].stub ? slots[i].stub->write(slots[i].stub->stream, buffer, count)
                       : zelfsWrite(slots[i].record, buffer, count);
}
static int32_t Tell(int i) {
  return slots[i].stub ? slots[i].stub->tell(slots[i].stub->stream) : zelfsTell(slots[i].record);
}
static int32_t Seek(int i, int32_t offset, int32_t origin) {
  return slots[i].stub ? slots[i].stub->seek(slots[i].stub->stream, offset, origin)
                       : zelfsSeek(slots[i].record, offset, origin);
}
static int Eof(int i) {
  return slots[i].stub ? slots[i].stub->eof(slots[i].stub->stream) != 0
                       : zelfsError(slots[i].record) != 0;
}
static int Flush(int i) {
  return slots[i].stub ? zelFSFlushStub(slots[i].stub) : zelfsFlushFile(slots[i].record);
}
static int Close(int i) {
  int kept = slots[i].stub ? zelFSDeleteStubChecked(slots[i].stub)
                           : zelfsCloseFileChecked(slots[i].record);
  slots[i].stub = NULL;
  slots[i].record = NULL;
  return kept;
}

static void List(DirHandle* dir, const char* rel) {
  OpenRecord* listing = zelfsCreateEnumIndir(dir, rel);
  uint32_t sum = 0;
  int count = 0;
  if (!listing) {
    printf("list '%s' -> null (%s)\n", rel, Code());
    return;
  }
  /* Order is the platform's: a sum of the entries' hashes does not see it. */
  while (zelfsMoveNext(listing)) {
    char* full = NULL;
    if (zelfsGetFullName(listing, &full)) {
      sum += Hash((const unsigned char*)full, (int32_t)strlen(full)) +
             (uint32_t)zelfsIsDirectory(listing);
      zelfsFreeString(full);
    }
    ++count;
  }
  zelfsCloseEnum(listing);
  printf("list '%s' -> %d entries, sum %08lx\n", rel, count, (unsigned long)sum);
}

int main(int argc, char** argv) {
  static unsigned char buffer[9000];
  static char root[4096], mount[64], path[4200];
  DirHandle* dir;
  long steps, step;
  int i;
  if (argc != 4) {
    fprintf(stderr, "usage: zelfs_random_walk DIR SEED STEPS\n");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  state = (uint32_t)strtoul(argv[2], NULL, 10);
  steps = strtol(argv[3], NULL, 10);
  snprintf(root, sizeof root, "%s/walk", argv[1]);
  if (!zelFSCreateDirectory(root)) {
    fprintf(stderr, "cannot make %s\n", root);
    return 1;
  }
  dir = zelfsOpenDir(root);
  snprintf(mount, sizeof mount, "walk%s:", argv[2]);
  zelFSMountPath(mount, root);
  if (!dir) return 1;

  for (step = 0; step < steps; ++step) {
    uint32_t op = Pick(20);
    i = (int)Pick(SLOTS);
    if (!slots[i].record && !slots[i].stub) {
      /* An empty slot: open something in it, or ask the directory. */
      int name = (int)Pick(NAME_COUNT);
      int32_t mode = kModes[Pick(sizeof kModes / sizeof kModes[0])];
      uint32_t how = Pick(4);
      if (op < 3) {
        List(dir, op == 0 ? "" : op == 1 ? "d/" : "d/e/");
        continue;
      }
      if (op < 5) {
        zelfsBool answer = 9;
        int answered;
        snprintf(path, sizeof path, "%s/%s", root, kNames[name]);
        answered = op == 3 ? zelfsIsFileExist(dir, path, &answer)
                           : zelfsIsDirectoryExist(dir, path, &answer);
        printf("%s %s -> %d %d\n", op == 3 ? "file?" : "dir?", kNames[name], answered, answer);
        continue;
      }
      if (OpenElsewhere(name)) continue;
      slots[i].name = name;
      slots[i].last = 0;
      if (how == 0) {
        snprintf(path, sizeof path, "%s%s", mount, kNames[name]);
        slots[i].stub = zelFSCreateStub(path, mode);
      } else if (how == 1) {
        snprintf(path, sizeof path, "%s/%s", root, kNames[name]);
        slots[i].record = zelfsCreateFile(path, mode);
      } else if (how == 2) {
        snprintf(path, sizeof path, "%s:%s", root, kNames[name]);
        slots[i].record = zelfsCreateFile(path, mode);
      } else {
        slots[i].record = zelfsCreateFileIndir(dir, kNames[name], mode);
      }
      printf("[%d] open %s mode %ld by %s -> %s\n", i, kNames[name], (long)mode,
             how == 0   ? "stub"
             : how == 1 ? "path"
             : how == 2 ? "container"
                        : "handle",
             slots[i].record || slots[i].stub ? "ok" : Code());
      continue;
    }
    if (op < 5) {
      int32_t count = kCounts[Pick(sizeof kCounts / sizeof kCounts[0])];
      int32_t got;
      memset(buffer, 0xEE, sizeof buffer);
      got = Read(i, buffer, count);
      printf("[%d] read %ld -> %ld %08lx eof %d\n", i, (long)count, (long)got,
             (unsigned long)Hash(buffer, got > 0 ? got : 0), Eof(i));
      slots[i].last = 'r';
    } else if (op < 10) {
      int32_t count = kCounts[Pick(sizeof kCounts / sizeof kCounts[0])];
      int32_t k, put;
      unsigned char seed = (unsigned char)Pick(256);
      for (k = 0; k < count; ++k) buffer[k] = (unsigned char)(seed + 7 * k + (k >> 8));
      put = Write(i, buffer, count);
      printf("[%d] write %ld -> %ld eof %d\n", i, (long)count, (long)put, Eof(i));
      slots[i].last = 'w';
    } else if (op < 13) {
      int32_t offset = kOffsets[Pick(sizeof kOffsets / sizeof kOffsets[0])];
      int32_t origin = (int32_t)Pick(3);
      printf("[%d] seek %ld %ld -> %ld\n", i, (long)offset, (long)origin,
             (long)Seek(i, offset, origin));
      slots[i].last = 's';
    } else if (op < 16) {
      printf("[%d] tell -> %ld\n", i, (long)Tell(i));
    } else if (op < 18) {
      if (slots[i].last == 'r') continue;
      printf("[%d] flush -> %d\n", i, Flush(i));
    } else {
      printf("[%d] close -> %d\n", i, Close(i));
    }
  }
  for (i = 0; i < SLOTS; ++i)
    if (slots[i].record || slots[i].stub) printf("[%d] close -> %d\n", i, Close(i));
  for (i = 0; i < (int)NAME_COUNT; ++i) {
    OpenRecord* file = zelfsCreateFileIndir(dir, kNames[i], 0);
    int32_t got = file ? zelfsRead(file, buffer, sizeof buffer) : -1;
    printf("%s: %ld bytes %08lx\n", kNames[i], (long)got,
           (unsigned long)Hash(buffer, got > 0 ? got : 0));
    zelfsCloseFile(file);
  }
  List(dir, "");
  List(dir, "d/");
  zelFSUnmountPath(mount);
  zelfsCloseDir(dir);
  return 0;
}
