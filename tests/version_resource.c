/* Reads the version resource of the zelfs.dll this program has loaded, as a
 * Windows host or Explorer reads it (GetFileVersionInfoW, VerQueryValueW),
 * and checks it against the project's version and description (passed in by
 * CMake as ZELFS_PROJECT_VERSION and ZELFS_PROJECT_DESCRIPTION), against the
 * version the loaded library reports, and against the header's. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "zelfs.h"

/* Running tally shared by CHECK and CheckString. A failure doesn't end the program by itself; main
   tests the tally before it goes on to steps that need the earlier ones, and again for its exit
   code. */
static int failures = 0;

/* Evaluates the condition exactly once, so it may hold calls whose effects main needs, such as
   sscanf or GetFileVersionInfoW. The do/while makes it one statement, usable in an unbraced if. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

/* One string of the resource's US English, Unicode table, as UTF-8 in text;
 * "" when it is missing. */
static void QueryString(const void* info, const wchar_t* name, char* text, int size) {
  wchar_t key[128];
  wchar_t* value = NULL;
  UINT length = 0;
  text[0] = '\0';
  _snwprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\040904B0\\%ls", name);
  /* _snwprintf writes no terminator when the text fills the buffer, so the last unit is set by
     hand. */
  key[sizeof key / sizeof key[0] - 1] = L'\0';
  if (VerQueryValueW(info, key, (void**)&value, &length) && value != NULL && length > 0) {
    /* Length -1 converts up to and including the terminator, so text ends properly. A result of 0,
       for example when text is too small, may leave part of the string behind, hence the reset to
       "". */
    if (WideCharToMultiByte(CP_UTF8, 0, value, -1, text, size, NULL, NULL) == 0) {
      text[0] = '\0';
    }
  }
}

static void CheckString(const void* info, const wchar_t* name, const char* expected) {
  char text[256];
  QueryString(info, name, text, (int)sizeof text);
  printf("%ls: %s\n", name, text);
  if (strcmp(text, expected) != 0) {
    fprintf(stderr, "%ls is \"%s\", not \"%s\"\n", name, text, expected);
    ++failures;
  }
}

int main(void) {
  unsigned major = 0, minor = 0, patch = 0;
  wchar_t path[MAX_PATH];
  HMODULE library;
  DWORD handle = 0;
  DWORD size;
  void* info;
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixedSize = 0;
  char copyright[256];
  const uint32_t loaded = zelfsGetVersion();

  CHECK(sscanf(ZELFS_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch) == 3);
  CHECK(loaded == (uint32_t)ZELFS_MAKE_VERSION(major, minor, patch));
  CHECK(loaded == ZELFS_VERSION);

  library = GetModuleHandleW(L"zelfs.dll");
  CHECK(library != NULL);
  /* A null module would yield the program's own path, but the failed check above then ends the run
     before that file's resource is read. */
  CHECK(GetModuleFileNameW(library, path, MAX_PATH) > 0);
  size = GetFileVersionInfoSizeW(path, &handle);
  CHECK(size > 0);
  if (failures > 0 || size == 0) {
    return 1;
  }
  info = malloc(size);
  CHECK(info != NULL && GetFileVersionInfoW(path, 0, size, info));
  if (failures > 0) {
    return 1;
  }

  /* fixed is set to point into the info block, not to a copy, so info must stay allocated until
     the last use. */
  CHECK(VerQueryValueW(info, L"\\", (void**)&fixed, &fixedSize));
  CHECK(fixed != NULL && fixedSize >= sizeof *fixed);
  if (fixed != NULL) {
    printf("fixed file version: %lu.%lu.%lu.%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
           (unsigned long)LOWORD(fixed->dwFileVersionMS),
           (unsigned long)HIWORD(fixed->dwFileVersionLS),
           (unsigned long)LOWORD(fixed->dwFileVersionLS));
    CHECK(fixed->dwSignature == 0xFEEF04BDu);
    /* MAKELONG takes the low word first: version 1.2.3 gives 0x00010002 here and 0x00030000 below,
       so the fourth part must be 0. */
    CHECK(fixed->dwFileVersionMS == (DWORD)MAKELONG(minor, major));
    CHECK(fixed->dwFileVersionLS == (DWORD)MAKELONG(0, patch));
    CHECK(fixed->dwProductVersionMS == fixed->dwFileVersionMS);
    CHECK(fixed->dwProductVersionLS == fixed->dwFileVersionLS);
    CHECK(fixed->dwFileType == VFT_DLL);
  }

  CheckString(info, L"FileVersion", ZELFS_PROJECT_VERSION);
  CheckString(info, L"ProductVersion", ZELFS_PROJECT_VERSION);
  CheckString(info, L"ProductName", "zelfs");
  CheckString(info, L"FileDescription", "zelfs: " ZELFS_PROJECT_DESCRIPTION);
  CheckString(info, L"OriginalFilename", "zelfs.dll");
  QueryString(info, L"LegalCopyright", copyright, (int)sizeof copyright);
  printf("LegalCopyright: %s\n", copyright);
  CHECK(strncmp(copyright, "Copyright ", 10) == 0);
  CHECK(strstr(copyright, "MIT License") != NULL);

  free(info);
  if (failures > 0) {
    fprintf(stderr, "version_resource: %d check(s) failed\n", failures);
    return 1;
  }
  puts("version_resource: ok");
  return 0;
}
