/* One fixed script of operations through zelfs.h on a fresh tree, printed as
 * a canonical transcript: every result, listings sorted, file contents as
 * hex, system paths with the tree's own path written as <tree>. The same
 * program built natively and as the Windows build under Wine must print the
 * same bytes: each build's run is compared with the committed expected.txt
 * (tests/scenario/CMakeLists.txt).
 *
 *   zelfs_scenario DIR     makes DIR/tree (DIR must exist, the tree must not)
 *
 * Left out on purpose, because the platforms must answer differently:
 *   - names Windows forbids or folds (':', '?', '*', '"', '<', '>', '|', a
 *     trailing dot or space, two names that differ only in letter case);
 *   - Tell in the append modes: right after opening and after an unflushed
 *     write the two C runtimes give different positions (the bytes still
 *     land at the end on both);
 *   - the raw value of the stub's eof (16 on Windows, 1 with glibc): it is
 *     printed as a truth value;
 *   - relative system paths, which each platform resolves against its own
 *     current directory, and a path whose remainder holds ".." (Windows
 *     resolves it in the text, Linux on the disk).
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelfs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static char root[2048];
static size_t rootLength;

/* root + "/" + rel, in one of a few rotating buffers. */
static const char* At(const char* rel) {
  static char buffers[4][4096];
  static int next = 0;
  char* out = buffers[next];
  next = (next + 1) % 4;
  snprintf(out, sizeof buffers[0], "%s/%s", root, rel);
  return out;
}

static const char* Joined(const char* a, const char* b) {
  static char buffers[4][4096];
  static int next = 0;
  char* out = buffers[next];
  next = (next + 1) % 4;
  snprintf(out, sizeof buffers[0], "%s%s", a, b);
  return out;
}

/* Text with the tree's path written as <tree>. */
static void PutRelative(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    if (length - i >= rootLength && memcmp(text + i, root, rootLength) == 0) {
      fputs("<tree>", stdout);
      i += rootLength;
    } else {
      putchar(text[i]);
      ++i;
    }
  }
}

static void Hex(const unsigned char* bytes, int count) {
  int i;
  for (i = 0; i < count; ++i) printf("%02x", bytes[i]);
  if (count == 0) printf("(none)");
}

/* "ok", or "null" with the code's text: both platforms must give the same. */
static const char* Ok(const void* p) {
  static char buffers[4][64];
  static int next = 0;
  char* out = buffers[next];
  if (p) return "ok";
  next = (next + 1) % 4;
  snprintf(out, sizeof buffers[0], "null (%s)", zelfsGetErrorText(zelfsGetLastError()));
  return out;
}

/* The code's text after a call that reports nothing, or failed. */
static const char* Code(void) { return zelfsGetErrorText(zelfsGetLastError()); }

static void Section(const char* title) { printf("\n# %s\n", title); }

/* ---- Files ---------------------------------------------------------------- */

static OpenRecord* Open(DirHandle* dir, const char* rel, int32_t mode) {
  OpenRecord* file = zelfsCreateFileIndir(dir, rel, mode);
  printf("open %s mode %ld -> %s\n", rel, (long)mode, Ok(file));
  return file;
}

static void Write(OpenRecord* file, const char* bytes, int32_t count) {
  printf("  write %ld -> %ld\n", (long)count, (long)zelfsWrite(file, bytes, count));
}

static void Read(OpenRecord* file, int32_t count) {
  unsigned char buffer[256];
  int32_t got = zelfsRead(file, buffer, count);
  printf("  read %ld -> %ld ", (long)count, (long)got);
  Hex(buffer, got > 0 ? got : 0);
  printf(" eof %d\n", zelfsError(file));
}

static void Seek(OpenRecord* file, int32_t offset, int32_t origin) {
  int32_t result = zelfsSeek(file, offset, origin);
  if (result == 0)
    printf("  seek %ld,%ld -> 0\n", (long)offset, (long)origin);
  else
    printf("  seek %ld,%ld -> fail (%s)\n", (long)offset, (long)origin, Code());
}

static void Tell(OpenRecord* file) { printf("  tell -> %ld\n", (long)zelfsTell(file)); }

/* ---- Listings ------------------------------------------------------------- */

static int CompareText(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

/* Walks a listing to its end and prints its full names, sorted; returns how
 * many there were. */
static int Walk(OpenRecord* listing) {
  char* lines[64];
  int count = 0, i;
  while (count < 64 && zelfsMoveNext(listing)) {
    char *name = NULL, *full = NULL;
    size_t size;
    if (!zelfsGetName(listing, &name) || !zelfsGetFullName(listing, &full)) {
      printf("  (no name for a current entry)\n");
      break;
    }
    size = strlen(full) + strlen(name) + 16;
    lines[count] = malloc(size);
    snprintf(lines[count], size, "%s  [%s]%s", full, name, zelfsIsDirectory(listing) ? " dir" : "");
    ++count;
    zelfsFreeString(name);
    zelfsFreeString(full);
  }
  qsort(lines, (size_t)count, sizeof lines[0], CompareText);
  for (i = 0; i < count; ++i) {
    printf("  %s\n", lines[i]);
    free(lines[i]);
  }
  return count;
}

static void List(DirHandle* dir, const char* rel) {
  OpenRecord* listing = zelfsCreateEnumIndir(dir, rel);
  printf("list \"%s\" -> %s\n", rel, Ok(listing));
  if (!listing) return;
  Walk(listing);
  zelfsCloseEnum(listing);
}

/* Every entry below the root, sorted, with each file's bytes. */
static void Dump(DirHandle* dir) {
  char* pending[64];
  char* lines[128];
  int pendingCount = 0, lineCount = 0, i;
  pending[pendingCount++] = strcpy(malloc(1), "");
  while (pendingCount > 0) {
    char* rel = pending[--pendingCount];
    OpenRecord* listing = zelfsCreateEnumIndir(dir, rel);
    while (listing && zelfsMoveNext(listing) && lineCount < 128) {
      char* full = NULL;
      char text[1024];
      if (!zelfsGetFullName(listing, &full)) break;
      if (zelfsIsDirectory(listing)) {
        snprintf(text, sizeof text, "%s", full);
        if (pendingCount < 64) pending[pendingCount++] = strcpy(malloc(strlen(full) + 1), full);
      } else {
        unsigned char bytes[128];
        int32_t got = 0, j;
        size_t used;
        OpenRecord* file = zelfsCreateFileIndir(dir, full, 0);
        if (file) got = zelfsRead(file, bytes, sizeof bytes);
        zelfsCloseFile(file);
        used = (size_t)snprintf(text, sizeof text, "%s = ", full);
        for (j = 0; j < got && used + 3 < sizeof text; ++j) {
          used += (size_t)snprintf(text + used, sizeof text - used, "%02x", bytes[j]);
        }
      }
      lines[lineCount++] = strcpy(malloc(strlen(text) + 1), text);
      zelfsFreeString(full);
    }
    zelfsCloseEnum(listing);
    free(rel);
  }
  qsort(lines, (size_t)lineCount, sizeof lines[0], CompareText);
  for (i = 0; i < lineCount; ++i) {
    printf("  %s\n", lines[i]);
    free(lines[i]);
  }
}

/* ---- Namespace ------------------------------------------------------------ */

static void Resolve(const char* virtualPath) {
  char buffer[4096];
  int32_t length = zelFSZelToSyspath(virtualPath, NULL, 0);
  int32_t again = zelFSZelToSyspath(virtualPath, buffer, (int32_t)sizeof buffer);
  printf("resolve %s -> ", virtualPath);
  if (length == 0) {
    printf("0 (%s)\n", Code());
    return;
  }
  /* The length counts the tree's own path, which differs between runs:
   * print it as the length of what follows <tree>. */
  printf("<tree>+%ld ", (long)(length - (int32_t)rootLength));
  PutRelative(buffer, strlen(buffer));
  printf("%s\n", again == length ? "" : " (second call disagrees)");
}

typedef zelfsBool(ZELFS_CALL* Question)(DirHandle*, const char*, zelfsBool*);

/* An existence question; the answer is printed as it was left (7: untouched). */
static void Ask(const char* label, DirHandle* dir, const char* rel, Question question) {
  zelfsBool exists = 7;
  zelfsBool answered = question(dir, At(rel), &exists);
  printf("%s <tree>/%s -> answered %d exists %d\n", label, rel, answered, exists);
}

static void StubLine(const char* label, StreamStub* stub) { printf("%s -> %s\n", label, Ok(stub)); }

int main(int argc, char** argv) {
  DirHandle* dir;
  OpenRecord* file;
  OpenRecord* listing;
  StreamStub* stub;
  StreamStub* logStub;
  unsigned char bytes[64];
  int count;
  int32_t i, made;

  if (argc != 2) {
    fprintf(stderr, "usage: zelfs_scenario DIR\n");
    return 2;
  }
#ifdef _WIN32
  /* The transcript is bytes: no "\r\n" for "\n". */
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  snprintf(root, sizeof root, "%s/tree", argv[1]);
  rootLength = strlen(root);

  Section("the tree");
  printf("make tree -> %ld\n", (long)zelFSCreateDirectory(root));
  made = zelFSCreateDirectory(root);
  printf("make tree again -> %ld (%s)\n", (long)made, Code());
  made = zelFSCreateDirectory(At("missing/child"));
  printf("make missing/child -> %ld (%s)\n", (long)made, Code());

  Section("directory handles");
  printf("open-dir <tree>: -> %s\n", Ok(dir = zelfsOpenDir(Joined(root, ":"))));
  zelfsCloseDir(dir);
  printf("open-dir <tree>/ -> %s\n", Ok(dir = zelfsOpenDir(Joined(root, "/"))));
  zelfsCloseDir(dir);
  printf("open-dir <tree>/missing -> %s\n", Ok(zelfsOpenDir(At("missing"))));
  printf("open-dir \"\" -> %s\n", Ok(zelfsOpenDir("")));
  dir = zelfsOpenDir(root);
  printf("open-dir <tree> -> %s\n", Ok(dir));
  if (!dir) return 1;

  Section("writing");
  file = Open(dir, "café.txt", 1);
  Write(file, "données\n", 9);
  Tell(file);
  zelfsCloseFile(file);
  file = Open(dir, "жук/a.bin", 1); /* makes жук/ */
  for (i = 0; i < 16; ++i) bytes[i] = (unsigned char)(i * 17);
  Write(file, (const char*)bytes, 16);
  zelfsCloseFile(file);
  /* Appending: no Tell here (see the top). */
  file = Open(dir, "sub/deep/x.txt", 2); /* makes sub/ and sub/deep/ */
  Write(file, "one", 3);
  zelfsCloseFile(file);
  file = Open(dir, "sub/deep/x.txt", 2);
  Write(file, "two", 3);
  zelfsCloseFile(file);
  file = Open(dir, "sub/deep/x.txt", 5);
  Seek(file, 0, 0);
  Read(file, 3);
  Write(file, "!", 1); /* lands at the end whatever the position */
  Seek(file, 0, 0);
  Read(file, 20);
  zelfsCloseFile(file);

  Section("reading and writing one stream");
  file = Open(dir, "café.txt", 3);
  Read(file, 3);
  Write(file, "N", 1); /* straight after a read */
  Read(file, 2);       /* straight after a write */
  Tell(file);
  Seek(file, 0, 0);
  Read(file, 64);
  zelfsCloseFile(file);
  file = Open(dir, "w.bin", 4);
  Write(file, "abcdef", 6);
  Seek(file, -2, 2);
  Read(file, 5);
  Seek(file, 1, 0);
  Write(file, "X", 1);
  Seek(file, 0, 0);
  Read(file, 64);
  zelfsCloseFile(file);

  Section("positions and counts that fail");
  file = Open(dir, "café.txt", 0);
  Read(file, 3);
  Seek(file, -4, 1);
  Tell(file);
  Seek(file, -1, 0);
  Tell(file);
  Seek(file, 0, 3);
  Read(file, 2);
  Read(file, 0);
  Read(file, -1);
  Write(file, "z", 1); /* a read-only stream */
  Seek(file, 100, 0);
  Read(file, 4);
  printf("  resize -> %d\n", zelfsResize(file, 0));
  zelfsCloseFile(file);

  Section("opens that fail");
  {
    static const int32_t modes[] = {6, 7, -1, 2147483647, 0, 3};
    for (i = 0; i < 6; ++i) Open(dir, "none/n.bin", modes[i]);
  }
  Open(dir, "m8/n.bin", 8); /* selects "rb": reading makes no parents */
  Open(dir, "жук", 1);
  Open(dir, "café.txt/x", 1);
  Ask("is-dir", dir, "none", zelfsIsDirectoryExist);
  Ask("is-dir", dir, "m8", zelfsIsDirectoryExist);
  Ask("is-dir", dir, "café.txt", zelfsIsDirectoryExist);
  Ask("is-file", dir, "café.txt", zelfsIsFileExist);
  Ask("is-file", dir, "жук", zelfsIsFileExist);
  Ask("is-file (no handle)", NULL, "café.txt", zelfsIsFileExist);

  Section("store-changing calls");
  printf("delete-file -> %d\n", zelfsDeleteFile(dir, At("café.txt")));
  printf("delete-directory -> %d\n", zelfsDeleteDirectory(dir, At("жук")));
  printf("rename -> %d\n", zelfsRenameFile(dir, At("café.txt"), At("moved.txt")));
  printf("copy -> %d\n", zelfsCopyFile(dir, At("café.txt"), At("copy.txt"), 0));
  printf("move -> %d\n", zelfsMoveFile(dir, At("café.txt"), At("moved.txt"), 1));
  printf("begin -> %d, commit -> %d\n", zelfsBeginTrans(dir), zelfsCommitTrans(dir));

  Section("listings");
  List(dir, "");
  List(dir, "жук/");
  List(dir, "sub/");
  List(dir, "sub/deep/");
  List(dir, "sub"); /* no '/': the root's entries whose names begin with "sub" */
  List(dir, "missing/");
  List(dir, "café.txt");
  listing = zelfsCreateEnumIndir(dir, "жук/");
  printf("walk жук/ to its end\n");
  count = Walk(listing);
  printf("  %d entries; next after the end -> %d\n", count, zelfsMoveNext(listing));
  zelfsReset(listing);
  printf("walk жук/ after reset\n");
  count = Walk(listing);
  printf("  %d entries\n", count);
  zelfsCloseEnum(listing);
  listing = zelfsCreateEnum(Joined(root, ":sub/"));
  printf("list-by-path <tree>:sub/ -> %s\n", Ok(listing));
  Walk(listing);
  zelfsCloseEnum(listing);
  listing = zelfsCreateEnum(At("sub/"));
  printf("list-by-path <tree>/sub/ -> %s\n", Ok(listing));
  Walk(listing);
  zelfsCloseEnum(listing);

  Section("files by path");
  file = zelfsCreateFile(At("café.txt"), 0);
  printf("open-by-path <tree>/café.txt mode 0 -> %s\n", Ok(file));
  Read(file, 64);
  zelfsCloseFile(file);
  file = zelfsCreateFile(Joined(root, ":new/n.txt"), 1);
  printf("open-by-path <tree>:new/n.txt mode 1 -> %s\n", Ok(file));
  Write(file, "n", 1);
  zelfsCloseFile(file);
  printf("open-by-path <tree>/жук/ -> %s\n", Ok(zelfsCreateFile(At("жук/"), 0)));
  printf("open-by-path <tree>/missing.txt mode 1 -> %s\n",
         Ok(zelfsCreateFile(At("missing.txt"), 1)));
  /* A record outlives the handle it was opened in. */
  file = Open(dir, "жук/a.bin", 0);
  zelfsCloseDir(dir);
  Read(file, 4);
  zelfsCloseFile(file);
  dir = zelfsOpenDir(root);

  Section("mounts");
  zelFSInitFileSystem();
  zelFSMountPath("app:", root);
  printf("mount app: <tree> -> %s\n", Code());
  zelFSMountPath("data:", At("sub/"));
  printf("mount data: <tree>/sub/ -> %s\n", Code());
  zelFSMountPath("app:", At("жук")); /* the first mount stays */
  printf("mount app: <tree>/жук -> %s\n", Code());
  zelFSMountPath("bad:", At("café.txt"));
  printf("mount bad: <tree>/café.txt -> %s\n", Code());
  zelFSMountPath("gone:", At("missing"));
  printf("mount gone: <tree>/missing -> %s\n", Code());
  Resolve("app:жук/a.bin");
  Resolve("app:");
  Resolve("app:sub\\deep\\x.txt");
  Resolve("data:deep/x.txt");
  Resolve("App:x");
  Resolve("bad:x");
  Resolve("gone:x");
  Resolve("nope:x");
  Resolve("x");
  {
    char buffer[8];
    memset(buffer, 'Z', sizeof buffer);
    printf("resolve app:x into 4 bytes -> %ld ",
           (long)(zelFSZelToSyspath("app:x", buffer, 4) - (int32_t)rootLength));
    Hex((const unsigned char*)buffer + 4, 4);
    printf(" after the first 4\n");
    memset(buffer, 'Z', sizeof buffer);
    printf("resolve nope:x into 4 bytes -> %ld ", (long)zelFSZelToSyspath("nope:x", buffer, 4));
    Hex((const unsigned char*)buffer, 8);
    printf("\n");
    printf("resolve app:x with length -1 -> %ld\n", (long)zelFSZelToSyspath("app:x", buffer, -1));
  }

  Section("stubs");
  stub = zelFSCreateStub("café.txt", 0); /* no ':' anywhere: read inside "app:" */
  StubLine("stub café.txt mode 0", stub);
  if (stub) {
    int32_t got = stub->read(stub->stream, bytes, sizeof bytes), result;
    printf("  read -> %ld ", (long)got);
    Hex(bytes, got > 0 ? got : 0);
    printf(" eof %d", stub->eof(stub->stream) != 0);
    printf(" tell %ld\n", (long)stub->tell(stub->stream));
    result = stub->seek(stub->stream, 2, 0);
    printf("  seek 2,0 -> %ld eof %d\n", (long)result, stub->eof(stub->stream) != 0);
    got = stub->read(stub->stream, bytes, 3);
    printf("  read 3 -> %ld ", (long)got);
    Hex(bytes, got > 0 ? got : 0);
    printf("\n  no stream: read %ld write %ld tell %ld seek %ld eof %ld\n",
           (long)stub->read(NULL, bytes, 1), (long)stub->write(NULL, "z", 1),
           (long)stub->tell(NULL), (long)stub->seek(NULL, 0, 0), (long)stub->eof(NULL));
    zelFSDeleteStub(stub);
  }
  logStub = zelFSCreateStub("app:logs/out.txt", 1); /* makes logs/ */
  StubLine("stub app:logs/out.txt mode 1", logStub);
  if (logStub) {
    /* Mode 1 is not an append mode: Tell is the same on both. */
    int32_t written = logStub->write(logStub->stream, "log", 3);
    printf("  write -> %ld tell %ld\n", (long)written, (long)logStub->tell(logStub->stream));
  }
  StubLine("stub data:deep/x.txt mode 0", stub = zelFSCreateStub("data:deep/x.txt", 0));
  zelFSDeleteStub(stub);
  StubLine("stub app: mode 0", zelFSCreateStub("app:", 0));
  StubLine("stub nope:x mode 0", zelFSCreateStub("nope:x", 0));
  StubLine("stub sub/a:b.txt mode 1", zelFSCreateStub("sub/a:b.txt", 1));
  StubLine("stub app:жук mode 1", zelFSCreateStub("app:жук", 1));
  StubLine("stub app:none/s.bin mode 0", zelFSCreateStub("app:none/s.bin", 0));
  StubLine("stub app:none/s.bin mode 6", zelFSCreateStub("app:none/s.bin", 6));
  /* A stub outlives its mount. */
  zelFSUnmountPath("app:");
  Resolve("app:x");
  if (logStub) {
    printf("  after unmount: write -> %ld\n", (long)logStub->write(logStub->stream, "!", 1));
    zelFSDeleteStub(logStub);
  }
  StubLine("stub café.txt mode 0 (nothing mounted as app:)", zelFSCreateStub("café.txt", 0));
  zelFSUnmountPath("data:");
  printf("unmount data: -> %s\n", Code());
  zelFSUnmountPath("nope:");
  printf("unmount nope: -> %s\n", Code());

  Section("directories by system path");
  printf("make <tree>/made -> %ld\n", (long)zelFSCreateDirectory(At("made")));
  printf("make <tree>/made again -> %ld\n", (long)zelFSCreateDirectory(At("made")));
  printf("make <tree>\\made2 -> %ld\n", (long)zelFSCreateDirectory(Joined(root, "\\made2")));
  printf("make <tree>/café.txt -> %ld\n", (long)zelFSCreateDirectory(At("café.txt")));

  Section("the tree at the end");
  Dump(dir);
  zelfsCloseDir(dir);
  return 0;
}
