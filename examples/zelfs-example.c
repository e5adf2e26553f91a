/* zelfs-example: a small host that shows the library end to end, written in
 * C99 against zelfs.h alone (and, on Windows, the system's headers for its
 * UTF-8 command line).
 *
 *   zelfs-example DIR          mounts DIR as "app:", walks it through the
 *                              handle family and prints every entry with its
 *                              virtual and system path, then the first bytes
 *                              of one file read through a stub
 *   zelfs-example --write DIR  writes a file under a new subdirectory of DIR
 *                              through a stub and reads it back
 *
 * Exit status: 0 done, 1 nothing found, 2 bad arguments. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
/* windows.h first: shellapi.h uses its types. */
#include <shellapi.h>
#endif

#include "zelfs.h"

enum { kDone = 0, kNothingFound = 1, kBadArguments = 2 };

/* Bytes of the chosen file that the walk prints. */
enum { kFirstBytes = 64 };

/* Deeper levels are not entered: a link that loops back stops here. */
enum { kMaxDepth = 32 };

static const char kMount[] = "app:";

/* The flags the handle and the mount are made with (--ignore-case). */
static uint32_t handleFlags = 0;

static void Usage(FILE* out) {
  fputs(
      "usage: zelfs-example DIR\n"
      "       zelfs-example --write DIR\n"
      "       zelfs-example --ignore-case DIR | --ignore-case --write DIR\n"
      "\n"
      "Mounts the directory DIR as \"app:\" and shows the zelfs library at work.\n"
      "\n"
      "  DIR          walk DIR recursively through zelfsOpenDir and\n"
      "               zelfsCreateEnumIndir; print each entry with its virtual\n"
      "               path (app:...) and the system path zelFSZelToSyspath\n"
      "               resolves it to; then print the first bytes of one file\n"
      "               (the one whose full name sorts first), read through a\n"
      "               stream stub\n"
      "  --write DIR  create a file under a new subdirectory of DIR through a\n"
      "               stub opened with mode 1 (parents are created), write a\n"
      "               line, and read it back through a second stub; the file\n"
      "               is left in place\n"
      "  --ignore-case  match names as Windows does, without regard to case\n"
      "               (the handle and the mount are made with\n"
      "               ZELFS_MATCH_CASE_INSENSITIVE)\n"
      "  --help       print this text\n"
      "\n"
      "Paths are UTF-8. Exit status: 0 done, 1 nothing found (the walk met no\n"
      "file; the written file could not be made or read back), 2 bad arguments\n"
      "(wrong usage, or DIR is not an existing directory).\n",
      out);
}

/* "app:" followed by rel, in a new string the caller frees; null when out of
 * memory. */
static char* VirtualPath(const char* rel) {
  size_t size = sizeof kMount + strlen(rel);
  char* text = (char*)malloc(size);
  if (text != NULL) {
    snprintf(text, size, "%s%s", kMount, rel);
  }
  return text;
}

/* The system path a virtual path resolves to, in a new string the caller
 * frees; null when it does not resolve. The length comes first (len 0), then
 * the copy into a buffer one byte longer, so the copy is terminated. */
static char* SystemPath(const char* virtualPath) {
  int32_t length = zelFSZelToSyspath(virtualPath, NULL, 0);
  char* text;
  if (length <= 0) {
    return NULL;
  }
  text = (char*)malloc((size_t)length + 1);
  if (text == NULL) {
    return NULL;
  }
  if (zelFSZelToSyspath(virtualPath, text, length + 1) != length) {
    free(text);
    return NULL;
  }
  return text;
}

/* What the walk has seen. */
typedef struct Walk {
  DirHandle* dir;
  long directories;
  long files;
  char* firstFile; /* the file full name that sorts first, malloc'd */
} Walk;

static void PrintEntry(int depth, const char* name, int isDirectory, const char* fullName) {
  char* virtualPath = VirtualPath(fullName);
  char* systemPath = virtualPath != NULL ? SystemPath(virtualPath) : NULL;
  printf("%*s%s%s  %s -> %s\n", depth * 2, "", name, isDirectory ? "/" : "",
         virtualPath != NULL ? virtualPath : "?", systemPath != NULL ? systemPath : "?");
  free(systemPath);
  free(virtualPath);
}

static void RememberFile(Walk* walk, const char* fullName) {
  if (walk->firstFile == NULL || strcmp(fullName, walk->firstFile) < 0) {
    char* copy = (char*)malloc(strlen(fullName) + 1);
    if (copy != NULL) {
      strcpy(copy, fullName);
      free(walk->firstFile);
      walk->firstFile = copy;
    }
  }
}

/* Lists the directory rel ("" for the root, else ending in '/') and descends
 * into each subdirectory by the full name the listing hands out. */
static void WalkDirectory(Walk* walk, const char* rel, int depth) {
  OpenRecord* listing = zelfsCreateEnumIndir(walk->dir, rel);
  if (listing == NULL) {
    printf("%*s(cannot list app:%s)\n", depth * 2, "", rel);
    return;
  }
  while (zelfsMoveNext(listing)) {
    char* name = NULL;
    char* fullName = NULL;
    int isDirectory = zelfsIsDirectory(listing) != 0;
    if (!zelfsGetName(listing, &name) || !zelfsGetFullName(listing, &fullName)) {
      zelfsFreeString(name);
      continue;
    }
    PrintEntry(depth, name, isDirectory, fullName);
    if (isDirectory) {
      ++walk->directories;
      if (depth + 1 < kMaxDepth) {
        WalkDirectory(walk, fullName, depth + 1);
      } else {
        printf("%*s(not entered: deeper than %d levels)\n", (depth + 1) * 2, "", kMaxDepth);
      }
    } else {
      ++walk->files;
      RememberFile(walk, fullName);
    }
    zelfsFreeString(name);
    zelfsFreeString(fullName);
  }
  zelfsCloseEnum(listing);
}

/* Prints bytes as text: printable ASCII and UTF-8 as they are, tabs and line
 * breaks as \t and \n, other control bytes as \xNN. */
static void PrintBytes(const unsigned char* bytes, int32_t count) {
  int32_t i;
  putchar('"');
  for (i = 0; i < count; ++i) {
    unsigned char c = bytes[i];
    if (c == '\n') {
      fputs("\\n", stdout);
    } else if (c == '\t') {
      fputs("\\t", stdout);
    } else if (c == '"' || c == '\\') {
      printf("\\%c", c);
    } else if (c < 0x20 || c == 0x7F) {
      printf("\\x%02X", c);
    } else {
      putchar(c);
    }
  }
  puts("\"");
}

/* Why the last call failed, in the library's words. */
static const char* Reason(void) { return zelfsGetErrorText(zelfsGetLastError()); }

/* Opens the file through a stub (mode 0) and prints its first bytes. */
static int ShowFirstBytes(const char* fullName) {
  char* virtualPath = VirtualPath(fullName);
  StreamStub* stub = virtualPath != NULL ? zelFSCreateStub(virtualPath, 0) : NULL;
  unsigned char buffer[kFirstBytes];
  int32_t count;
  if (stub == NULL) {
    printf("cannot open %s through a stub: %s\n", virtualPath != NULL ? virtualPath : fullName,
           Reason());
    free(virtualPath);
    return 0;
  }
  count = stub->read(stub->stream, buffer, (int32_t)sizeof buffer);
  printf("first %ld bytes of %s (read through a stub, now at %ld%s):\n", (long)count, virtualPath,
         (long)stub->tell(stub->stream), stub->eof(stub->stream) ? ", end of file" : "");
  PrintBytes(buffer, count);
  zelFSDeleteStub(stub);
  free(virtualPath);
  return 1;
}

static int WalkMode(const char* root) {
  Walk walk = {NULL, 0, 0, NULL};
  char* rootPath;
  int shown = 0;
  walk.dir = zelfsOpenDirEx(root, handleFlags);
  if (walk.dir == NULL) {
    fprintf(stderr, "zelfs-example: %s: %s\n", root, Reason());
    return kBadArguments;
  }
  zelFSMountPathEx(kMount, root, handleFlags);
  if (zelfsGetLastError() != ZELFS_OK) {
    fprintf(stderr, "zelfs-example: cannot mount %s as %s: %s\n", root, kMount, Reason());
    zelfsCloseDir(walk.dir);
    return kBadArguments;
  }
  rootPath = SystemPath(kMount);
  printf("%s -> %s\n", kMount, rootPath != NULL ? rootPath : "?");
  free(rootPath);

  WalkDirectory(&walk, "", 1);
  printf("%ld directories, %ld files\n", walk.directories, walk.files);
  if (walk.firstFile != NULL) {
    shown = ShowFirstBytes(walk.firstFile);
  } else {
    puts("no file found");
  }

  free(walk.firstFile);
  zelFSUnmountPath(kMount);
  zelfsCloseDir(walk.dir);
  return shown ? kDone : kNothingFound;
}

/* Finds a subdirectory name of the mounted root that does not exist yet:
 * "zelfs-example-données", then with -2, -3, ... after it. The existence
 * question takes a system path, so the virtual path is resolved first. */
static int NewDirectory(DirHandle* dir, char* rel, size_t size) {
  int attempt;
  for (attempt = 1; attempt < 1000; ++attempt) {
    char* virtualPath;
    char* systemPath;
    zelfsBool exists = 1;
    /* "\xC3\xA9" is é; the string is split so that "es" is not read as hex. */
    snprintf(rel, size, attempt == 1 ? "%s/" : "%s-%d/",
             "zelfs-example-donn\xC3\xA9"
             "es",
             attempt);
    virtualPath = VirtualPath(rel);
    systemPath = virtualPath != NULL ? SystemPath(virtualPath) : NULL;
    if (systemPath == NULL || !zelfsIsDirectoryExist(dir, systemPath, &exists)) {
      exists = 1;
    }
    free(systemPath);
    free(virtualPath);
    if (!exists) {
      return 1;
    }
  }
  return 0;
}

static int WriteMode(const char* root) {
  static const char kText[] = "written by zelfs-example through a stream stub: caf\xC3\xA9\n";
  const int32_t size = (int32_t)(sizeof kText - 1);
  char rel[64];
  char* virtualPath;
  char* systemPath;
  StreamStub* stub;
  char buffer[sizeof kText];
  int32_t count;
  DirHandle* dir = zelfsOpenDirEx(root, handleFlags);
  if (dir == NULL) {
    fprintf(stderr, "zelfs-example: %s: %s\n", root, Reason());
    return kBadArguments;
  }
  zelFSMountPathEx(kMount, root, handleFlags);
  if (!NewDirectory(dir, rel, sizeof rel - sizeof "caf\xC3\xA9.txt")) {
    puts("no unused subdirectory name found");
    zelFSUnmountPath(kMount);
    zelfsCloseDir(dir);
    return kNothingFound;
  }
  strcat(rel, "caf\xC3\xA9.txt");
  virtualPath = VirtualPath(rel);
  systemPath = virtualPath != NULL ? SystemPath(virtualPath) : NULL;
  zelfsCloseDir(dir);
  if (systemPath == NULL) {
    puts("app: did not resolve");
    free(virtualPath);
    zelFSUnmountPath(kMount);
    return kNothingFound;
  }

  /* Mode 1 creates the missing subdirectory, then the file. */
  stub = zelFSCreateStub(virtualPath, 1);
  if (stub == NULL) {
    printf("cannot create %s: %s\n", virtualPath, Reason());
    count = -1;
  } else {
    /* The write only fills the stream's buffer: the checked delete says
     * whether the bytes reached the disk. */
    count = stub->write(stub->stream, kText, size);
    if (!zelFSDeleteStubChecked(stub)) {
      printf("the write to %s was lost: %s\n", virtualPath, Reason());
      count = -1;
    } else {
      printf("wrote %ld bytes to %s -> %s\n", (long)count, virtualPath, systemPath);
    }
  }

  if (count == size) {
    stub = zelFSCreateStub(virtualPath, 0);
    count = stub != NULL ? stub->read(stub->stream, buffer, (int32_t)sizeof buffer) : -1;
    zelFSDeleteStub(stub);
    if (count >= 0) {
      printf("read back %ld bytes: ", (long)count);
      PrintBytes((const unsigned char*)buffer, count);
    }
  }
  free(systemPath);
  free(virtualPath);
  zelFSUnmountPath(kMount);
  if (count != size || memcmp(buffer, kText, (size_t)size) != 0) {
    puts("the file was not read back as written");
    return kNothingFound;
  }
  return kDone;
}

static int Run(int argc, char** argv) {
  zelFSInitFileSystem();
  if (argc >= 2 && strcmp(argv[1], "--ignore-case") == 0) {
    /* Names match as Windows matches them, whatever the platform. */
    handleFlags = ZELFS_MATCH_CASE_INSENSITIVE;
    --argc;
    ++argv;
  }
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return kDone;
  }
  if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') {
    return WalkMode(argv[1]);
  }
  if (argc == 3 && strcmp(argv[1], "--write") == 0 && argv[2][0] != '\0') {
    return WriteMode(argv[2]);
  }
  Usage(stderr);
  return kBadArguments;
}

#ifdef _WIN32
static void FreeArguments(char** args, int count) {
  int i;
  for (i = 0; i < count; ++i) {
    free(args[i]);
  }
  free(args);
}

/* The arguments as UTF-8, in new strings. The argv the C runtime hands main
 * is in the ANSI code page: "données" arrives as other bytes, and a name
 * with a character the code page lacks gets '?'. The wide command line has
 * every character; the library takes UTF-8. Null when out of memory. */
static char** Utf8Arguments(int* count) {
  int wideCount = 0;
  int i;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  char** args = wide != NULL ? (char**)calloc((size_t)wideCount + 1, sizeof *args) : NULL;
  for (i = 0; args != NULL && i < wideCount; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
    args[i] = size > 0 ? (char*)malloc((size_t)size) : NULL;
    if (args[i] == NULL ||
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, args[i], size, NULL, NULL) != size) {
      FreeArguments(args, i + 1);
      args = NULL;
    }
  }
  LocalFree(wide);
  *count = wideCount;
  return args;
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  int status;
  (void)argv;
  argv = Utf8Arguments(&argc);
  if (argv == NULL) {
    fputs("zelfs-example: cannot read the command line\n", stderr);
    return kBadArguments;
  }
  status = Run(argc, argv);
  FreeArguments(argv, argc);
  return status;
#else
  return Run(argc, argv);
#endif
}
