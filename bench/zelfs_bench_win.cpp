// The library's DLL beside the Windows calls beneath it, as a 32-bit Windows
// program (run under Wine). Google Benchmark is not built for mingw, so this
// is a small harness of its own with the same discipline as the native run:
// every case is timed in batches timed with QueryPerformanceCounter; in each
// round every case runs one batch, in a new random order, so background load
// falls on every side alike; the result of a case is the median of its
// rounds' times per operation, with the interquartile spread.
//
//   zelfs_bench_win [--rounds=N] [--batch-ms=M] [--filter=TEXT] [--out=FILE]
//
// Defaults: 31 rounds, batches of about 20 ms (one operation at least).
// --filter keeps the cases whose name contains TEXT; --out writes the rounds
// as JSON in the layout of Google Benchmark's (bench/table.py reads both).
//
// Cases (group/side), on the fixture of fixture_shape.h, the library's sides
// with zelfs_bench's runs (library_runs.h):
//   open_read_close  open, read 4 KiB, close: _wfopen + fread + fclose (and
//                    the same from a UTF-8 path converted at each call),
//                    CreateFileW + ReadFile + CloseHandle, the library by
//                    handle, by stub, and by a case-insensitive handle
//   read_64k         the 64 MiB file from open to close in 64 KiB reads
//   read_16b         the same file in 16-byte reads; fread_pointer: fread
//                    behind a function called through a pointer, as a stub's
//   list_10k         10,000 entries, name (as UTF-8) and directory flag of
//                    each: FindFirstFileW + FindNextFileW (findfirst_copy:
//                    each name handed out as a new copy, as the library
//                    does), the library, and through a case-insensitive
//                    handle
//   exists           is an existing file a file: GetFileAttributesW (and from
//                    a UTF-8 path converted at each call), the library, and
//                    through a case-insensitive handle
//   exists_miss      the same question of a name that is not there
//   resolve          virtual path to system path with 1, 100, 10,000
//                    mounts, and each call another of 100,000 mounts;
//                    unordered_map: the same names in a host's own table
//   case_miss        open + read + close a path whose three levels are all
//                    in the other case: _wfopen of it (Windows matches case
//                    itself), and the library through a case-insensitive
//                    handle
//   threads_16       sixteen threads each open + read + close the 4 KiB file
//                    once per operation: CreateFileW, the library through a
//                    handle of each thread's own and through one mounted name
//                    (threads_win.cpp)
//   open_long        open_read_close on a file whose path is 1,000 units
//                    (fixture_shape.h): CreateFileW and _wfopen of the path
//                    in the \\?\ form, the library by a plain and a confined
//                    handle
//
// The raw sides get their UTF-16 paths made once, before any timing: a host
// calling Windows itself holds wide text. Each case also reports the heap
// allocations of one operation (see CountAllocations). The program exits
// non-zero when any case fails its own check; it asserts no time.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>

#include <vector>
#include "import_redirect.h"

#include "fixture_shape.h"
#include "library_runs.h"
#include "threads_win.h"
#include "zelfs.h"

namespace {

using namespace bench;

// ---- allocation counts ------------------------------------------------------

// Heap allocations are counted inside this process by rewriting import
// tables, the only place a Windows program can see them without a debugger:
//   - all: the C runtime's (msvcrt.dll) calls to HeapAlloc and HeapReAlloc,
//     which every malloc, calloc, realloc and new in the process goes through
//     (the DLL's static C++ runtime, this program's, and the runtime's own
//     FILE records and buffers);
//   - library: the DLL's own calls to malloc, calloc and realloc, made by its
//     code and its static C++ runtime.
// Allocations Windows makes below the C runtime (inside CreateFileW, say) are
// not counted on either side, as the kernel's are not natively.
unsigned long long allAllocations = 0;
unsigned long long libraryAllocations = 0;
bool countingAll = false, countingLibrary = false;

using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
HeapAllocFn realHeapAlloc;
HeapReAllocFn realHeapReAlloc;
MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;

LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  ++allAllocations;
  return realHeapAlloc(heap, flags, bytes);
}
LPVOID WINAPI CountedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  ++allAllocations;
  return realHeapReAlloc(heap, flags, block, bytes);
}
void* __cdecl CountedMalloc(size_t bytes) {
  ++libraryAllocations;
  return realMalloc(bytes);
}
void* __cdecl CountedCalloc(size_t count, size_t bytes) {
  ++libraryAllocations;
  return realCalloc(count, bytes);
}
void* __cdecl CountedRealloc(void* block, size_t bytes) {
  ++libraryAllocations;
  return realRealloc(block, bytes);
}

// Points module's import of dll!function at replacement; the old target goes
// to *original. False when the module does not import it by name.
template <typename Fn>
bool Redirect(HMODULE module, const char* dll, const char* function, Fn replacement, Fn* original) {
  void* old =
      zelfs_test::RedirectImport(module, dll, function, reinterpret_cast<void*>(replacement));
  if (!old) return false;
  *original = reinterpret_cast<Fn>(old);
  return true;
}

void CountAllocations() {
  HMODULE runtime = GetModuleHandleA("msvcrt.dll");
  countingAll =
      Redirect(runtime, "kernel32.dll", "HeapAlloc", CountedHeapAlloc, &realHeapAlloc) &&
      Redirect(runtime, "kernel32.dll", "HeapReAlloc", CountedHeapReAlloc, &realHeapReAlloc);
  HMODULE library = GetModuleHandleA("zelfs.dll");
  countingLibrary = Redirect(library, "msvcrt.dll", "malloc", CountedMalloc, &realMalloc) &&
                    Redirect(library, "msvcrt.dll", "calloc", CountedCalloc, &realCalloc) &&
                    Redirect(library, "msvcrt.dll", "realloc", CountedRealloc, &realRealloc);
}

// ---- the fixture ------------------------------------------------------------

// The raw sides' UTF-16 paths beside the library's (Lib, library_runs.h).
struct Fixture {
  std::wstring rootW;                              // '\\' separators, ends in '\\'
  std::wstring smallW, bigW, listPatternW, missW;  // system paths
  std::wstring longW;                              // open_long's file in the \\?\ form
} F;

std::wstring Wide(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  out.data(), static_cast<int>(out.size()));
  out.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

std::string Utf8(const std::wstring& wide) {
  std::string out(3 * wide.size(), '\0');
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                  out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool WriteFile(const std::wstring& path, std::size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<char> block(kChunk);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    DWORD part = static_cast<DWORD>(std::min(block.size(), size - done)), written = 0;
    ok = ::WriteFile(file, block.data(), part, &written, nullptr) && written == part;
    done += part;
  }
  return CloseHandle(file) && ok;
}

bool MakeDir(const std::string& rel) {
  return CreateDirectoryW(Wide(Lib.root + rel).c_str(), nullptr);
}

bool MakeFixture() {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  wchar_t name[64];
  std::swprintf(name, 64, L"zelfs-bench-%lu-%lu\\", GetCurrentProcessId(), GetTickCount());
  F.rootW = std::wstring(temp) + name;
  Lib.root = Utf8(F.rootW);
  if (!CreateDirectoryW(F.rootW.c_str(), nullptr) || !MakeDir("données") || !MakeDir(kListRel))
    return false;
  Lib.small = Lib.root + kSmallRel;
  F.smallW = Wide(Lib.small);
  F.bigW = Wide(Lib.root + kBigRel);
  F.listPatternW = Wide(Lib.root + kListRel) + L"*";
  if (!WriteFile(F.smallW, kSmallSize) || !WriteFile(F.bigW, kBigSize)) return false;

  char entry[64];
  for (int i = 0; i < kListFiles; ++i) {
    std::snprintf(entry, sizeof entry, kListFileName, i);
    if (!WriteFile(Wide(Lib.root + kListRel + entry), 0)) return false;
  }
  for (int i = 0; i < kListDirs; ++i) {
    std::snprintf(entry, sizeof entry, kListDirName, i);
    if (!MakeDir(std::string(kListRel) + entry)) return false;
  }

  // The miss tree, level by level.
  std::string level = kMissRel;
  if (!MakeDir(level)) return false;
  for (int depth = 0; depth < kMissLevels; ++depth) {
    const bool last = depth == kMissLevels - 1;
    for (int i = 0; i < kMissEntries; ++i) {
      std::snprintf(entry, sizeof entry, kMissName, i);
      const std::string rel = level + entry;
      const bool ok = i != kMissTarget ? WriteFile(Wide(Lib.root + rel), 0)
                      : last           ? WriteFile(Wide(Lib.root + rel), kSmallSize)
                                       : MakeDir(rel);
      if (!ok) return false;
    }
    std::snprintf(entry, sizeof entry, kMissName, kMissTarget);
    level += std::string(entry) + "/";
  }
  F.missW = Wide(Lib.root + kMissRel + kMissPath);

  // The long path, level by level, in the \\?\ form Windows takes it in.
  Lib.longRel = LongRel(F.rootW.size());
  F.longW = L"\\\\?\\" + Wide(Lib.root + Lib.longRel);
  for (std::size_t slash = F.longW.find(L'\\', 4 + F.rootW.size()); slash != std::wstring::npos;
       slash = F.longW.find(L'\\', slash + 1))
    if (!CreateDirectoryW(F.longW.substr(0, slash).c_str(), nullptr)) return false;
  if (!WriteFile(F.longW, kSmallSize)) return false;

  return OpenLibraryFixture() && StartLoaders(Lib.root, F.smallW);
}

void RemoveTree(const std::wstring& dir) {  // dir ends in '\\'
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(dir + name + L"\\");
      else
        DeleteFileW((dir + name).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

void RemoveFixture() {
  StopLoaders();
  CloseLibraryFixture();
  if (!F.rootW.empty()) RemoveTree(F.rootW);
}

// ---- open + read 4 KiB + close ------------------------------------------------

bool ReadClose(std::FILE* file) {
  if (!file) return false;
  std::size_t got = std::fread(buffer, 1, kSmallSize, file);
  std::fclose(file);
  return got == kSmallSize;
}

bool OrcWfopen() { return ReadClose(_wfopen(F.smallW.c_str(), L"rb")); }

// A host that holds UTF-8, as the library's callers do, converts at every
// call: the least a UTF-8 interface over the wide calls costs.
struct FromUtf8 {
  explicit FromUtf8(const std::string& utf8) {
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text, MAX_PATH);
    if (units <= 0) text[0] = 0;
  }
  wchar_t text[MAX_PATH];
};

bool OrcWfopenUtf8() { return ReadClose(_wfopen(FromUtf8(Lib.small).text, L"rb")); }

// Open, read 4 KiB and close through the system's own calls, with the
// sharing _wfopen asks for.
bool CreateFileReadClose(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  BOOL ok = ReadFile(file, buffer, kSmallSize, &got, nullptr);
  CloseHandle(file);
  return ok && got == kSmallSize;
}

bool OrcCreateFile() { return CreateFileReadClose(F.smallW); }

// ---- open + read 4 KiB + close, on a long path ------------------------------

bool LongCreateFile() { return CreateFileReadClose(F.longW); }

bool LongWfopen() { return ReadClose(_wfopen(F.longW.c_str(), L"rb")); }

// ---- sequential reads ---------------------------------------------------------

template <std::size_t Size>
bool SeqFread() {
  std::FILE* file = _wfopen(F.bigW.c_str(), L"rb");
  if (!file) return false;
  std::size_t total = 0, got;
  while ((got = std::fread(buffer, 1, Size, file)) != 0) total += got;
  std::fclose(file);
  return total == kBigSize;
}

// fread through a pointer of the stub's read's signature (PlainRead).
bool SeqFreadPointer() {
  std::FILE* file = _wfopen(F.bigW.c_str(), L"rb");
  if (!file) return false;
  auto read = plainRead;
  std::size_t total = 0;
  int32_t got;
  while ((got = read(file, buffer, kTiny)) > 0) total += static_cast<std::size_t>(got);
  std::fclose(file);
  return total == kBigSize;
}

// ---- listing ------------------------------------------------------------------

// Copied, each name is handed over as the library hands it: a new copy the
// host releases.
template <bool Copied>
bool ListFindFirst() {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(F.listPatternW.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  Tally tally;
  char name[3 * MAX_PATH + 1];
  do {
    const wchar_t* w = data.cFileName;
    if (w[0] == L'.' && (w[1] == 0 || (w[1] == L'.' && w[2] == 0))) continue;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w, -1, name, sizeof name, nullptr, nullptr);
    if (bytes <= 1) break;
    const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (Copied) {
      char* copy = new char[static_cast<std::size_t>(bytes)];
      std::memcpy(copy, name, static_cast<std::size_t>(bytes));
      tally.Add(copy, isDir);
      delete[] copy;
    } else {
      tally.Add(std::string_view(name, static_cast<std::size_t>(bytes - 1)), isDir);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return tally.Right();
}

// ---- existence ----------------------------------------------------------------

bool ExistsAttributes() {
  DWORD attributes = GetFileAttributesW(F.smallW.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExistsAttributesUtf8() {
  DWORD attributes = GetFileAttributesW(FromUtf8(Lib.small).text);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExistsMissAttributes() {
  static const std::wstring path = F.smallW + L".none";
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool InfoAttributes() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(F.smallW.c_str(), GetFileExInfoStandard, &data) &&
         data.nFileSizeLow == kSmallSize;
}

bool InfoAttributesUtf8() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(FromUtf8(Lib.small).text, GetFileExInfoStandard, &data) &&
         data.nFileSizeLow == kSmallSize;
}

// ---- a path in the other case -------------------------------------------------

bool MissWfopen() { return ReadClose(_wfopen(F.missW.c_str(), L"rb")); }

// ---- the harness --------------------------------------------------------------

double TicksToNs() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1e9 / static_cast<double>(frequency.QuadPart);
}

long long Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

struct Case {
  Case(std::string caseName, bool (*operation)(), int mountCount = 1)
      : name(std::move(caseName)), op(operation), mounts(mountCount) {}
  std::string name;  // group/side
  bool (*op)();
  int mounts;                 // what is mounted while it runs
  bool whole = false;         // a whole file per operation: allocations of one
  long batch = 1;             // operations per timed batch
  double allocs = -1;         // per operation, -1 when not counted
  double libAllocs = -1;      // of those, the library's own
  std::vector<double> times;  // ns per operation, one per round
  bool failed = false;
};

struct Options {
  int rounds = 31;
  double batchMs = 20;
  std::string filter;
  std::string out;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Quartiles as Python's statistics.quantiles(n=4) makes them (the exclusive
// method), so both tables' spreads mean the same.
double Quartile(const std::vector<double>& sorted, int which) {
  const double position = (static_cast<double>(sorted.size()) + 1) * which / 4.0;
  const std::size_t below = static_cast<std::size_t>(position);
  if (below < 1) return sorted.front();
  if (below >= sorted.size()) return sorted.back();
  const double fraction = position - static_cast<double>(below);
  return sorted[below - 1] + fraction * (sorted[below] - sorted[below - 1]);
}

double SpreadPercent(std::vector<double> values) {
  if (values.size() < 4) return 0;
  std::sort(values.begin(), values.end());
  return 100 * (Quartile(values, 3) - Quartile(values, 1)) / Median(values);
}

// Checks the case once, counts its allocations over a few untimed
// operations, and sizes its batch to about batchMs.
bool Calibrate(Case& c, double batchMs, double nsPerTick) {
  SetMounts(c.mounts);
  if (!c.op()) return false;
  const int counted = c.whole ? 1 : 4;
  const unsigned long long all = allAllocations, library = libraryAllocations;
  for (int i = 0; i < counted; ++i) c.op();
  if (countingAll) c.allocs = static_cast<double>(allAllocations - all) / counted;
  if (countingLibrary) c.libAllocs = static_cast<double>(libraryAllocations - library) / counted;
  long count = 1;
  double elapsedNs = 0;
  for (;;) {
    const long long start = Now();
    for (long i = 0; i < count; ++i)
      if (!c.op()) return false;
    elapsedNs = static_cast<double>(Now() - start) * nsPerTick;
    if (elapsedNs >= batchMs * 1e6 / 4 || count >= (1L << 24)) break;
    count *= 4;
  }
  const double perOp = elapsedNs / static_cast<double>(count);
  c.batch = std::max(1L, static_cast<long>(batchMs * 1e6 / std::max(perOp, 1.0)));
  return true;
}

void TimeBatch(Case& c, double nsPerTick) {
  SetMounts(c.mounts);
  const long long start = Now();
  for (long i = 0; i < c.batch; ++i) {
    if (!c.op()) {
      c.failed = true;
      return;
    }
  }
  const long long end = Now();
  c.times.push_back(static_cast<double>(end - start) * nsPerTick / static_cast<double>(c.batch));
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

bool WriteJson(const std::string& path, const std::vector<Case>& cases, const Options& options) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  std::fprintf(out,
               "{\n  \"context\": {\"date\": \"%s\", \"target\": \"windows\", \"timer\": "
               "\"QueryPerformanceCounter\", \"time\": \"real\", \"rounds\": %d, \"batch_ms\": "
               "%g, \"num_cpus\": %lu, \"allocations_counted\": %s},\n  \"benchmarks\": [",
               date, options.rounds, options.batchMs, system.dwNumberOfProcessors,
               countingAll ? "true" : "false");
  const char* separator = "\n";
  for (const Case& c : cases) {
    const std::string name = Escape(c.name);
    if (c.failed) {
      std::fprintf(out,
                   "%s    {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\", "
                   "\"error_occurred\": true, \"error_message\": \"the operation failed its "
                   "check\"}",
                   separator, name.c_str(), name.c_str());
      separator = ",\n";
      continue;
    }
    for (std::size_t round = 0; round < c.times.size(); ++round) {
      std::fprintf(out,
                   "%s    {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\", "
                   "\"repetition_index\": %u, \"iterations\": %ld, \"real_time\": %.3f, "
                   "\"time_unit\": \"ns\"",
                   separator, name.c_str(), name.c_str(), static_cast<unsigned>(round), c.batch,
                   c.times[round]);
      if (c.allocs >= 0) std::fprintf(out, ", \"allocs\": %g", c.allocs);
      if (c.libAllocs >= 0) std::fprintf(out, ", \"library_allocs\": %g", c.libAllocs);
      std::fputs("}", out);
      separator = ",\n";
    }
  }
  std::fputs("\n  ]\n}\n", out);
  return std::fclose(out) == 0;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases = {
      {"open_read_close/wfopen", OrcWfopen},
      {"open_read_close/wfopen_utf8", OrcWfopenUtf8},
      {"open_read_close/createfile", OrcCreateFile},
      {"open_read_close/zelfs_handle", OrcHandle},
      {"open_read_close/zelfs_stub", OrcStub},
      {"open_read_close/zelfs_path", OrcPath},
      {"open_read_close/zelfs_ci_handle", OrcCiHandle},
      {"open_read_close/zelfs_confined_handle", OrcConfinedHandle},
      {"open_long/createfile", LongCreateFile},
      {"open_long/wfopen", LongWfopen},
      {"open_long/zelfs_handle", LongHandle},
      {"open_long/zelfs_confined_handle", LongConfinedHandle},
      {"read_64k/fread", SeqFread<kChunk>},
      {"read_64k/zelfs_handle", SeqHandle},
      {"read_64k/zelfs_stub", SeqStub<kChunk>},
      {"read_16b/fread", SeqFread<kTiny>},
      {"read_16b/fread_pointer", SeqFreadPointer},
      {"read_16b/zelfs_stub", SeqStub<kTiny>},
      {"read_16b/zelfs_handle", SeqHandleOf<kTiny>},
      {"list_10k/findfirst", ListFindFirst<false>},
      {"list_10k/findfirst_copy", ListFindFirst<true>},
      {"list_10k/zelfs", ListZelfs},
      {"list_10k/zelfs_ci", ListCiZelfs},
      {"list_10k/zelfs_confined", ListConfinedZelfs},
      {"exists/getfileattributes", ExistsAttributes},
      {"exists/getfileattributes_utf8", ExistsAttributesUtf8},
      {"exists/zelfs", ExistsZelfs},
      {"exists/zelfs_ci", ExistsCiZelfs},
      {"exists/zelfs_confined", ExistsConfinedZelfs},
      {"exists_miss/getfileattributes", ExistsMissAttributes},
      {"exists_miss/zelfs", ExistsMissZelfs},
      {"info/getfileattributesex", InfoAttributes},
      {"info/getfileattributesex_utf8", InfoAttributesUtf8},
      {"info/zelfs", InfoZelfs},
      {"info/zelfs_confined", InfoConfinedZelfs},
      {"resolve/mounts:1", ResolveOne, 1},
      {"resolve/mounts:100", ResolveOne, 100},
      {"resolve/mounts:10000", ResolveOne, 10000},
      {"resolve/spread:100000", ResolveSpread, kSpreadMounts},
      {"resolve/unordered_map:100000", ResolvePlain},
      {"case_miss/wfopen", MissWfopen},
      {"case_miss/zelfs_ci", MissCiZelfs},
      {"threads_16/createfile", LoadersCreateFile},
      {"threads_16/zelfs_handle", LoadersHandle},
      {"threads_16/zelfs_stub", LoadersStub},
  };
  for (Case& c : cases) c.whole = c.name.rfind("read_", 0) == 0;
  return cases;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* key) -> const char* {
      const std::size_t length = std::strlen(key);
      return arg.compare(0, length, key) == 0 ? argv[i] + length : nullptr;
    };
    if (const char* v = value("--rounds=")) {
      options.rounds = std::atoi(v);
    } else if (const char* v = value("--batch-ms=")) {
      options.batchMs = std::atof(v);
    } else if (const char* v = value("--filter=")) {
      options.filter = v;
    } else if (const char* v = value("--out=")) {
      options.out = v;
    } else {
      std::fprintf(stderr, "zelfs_bench_win: unknown argument %s\n", argv[i]);
      return false;
    }
  }
  return options.rounds > 0 && options.batchMs > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: zelfs_bench_win [--rounds=N] [--batch-ms=M] [--filter=TEXT] "
                 "[--out=FILE]\n");
    return 2;
  }
  CountAllocations();
  if (!MakeFixture()) {
    std::fprintf(stderr, "zelfs_bench_win: cannot make the fixture under the temporary folder\n");
    RemoveFixture();
    return 1;
  }
  std::vector<Case> cases;
  for (Case& c : AllCases())
    if (c.name.find(options.filter) != std::string::npos) cases.push_back(c);

  const double nsPerTick = TicksToNs();
  bool failed = false;
  for (Case& c : cases) {
    if (!Calibrate(c, options.batchMs, nsPerTick)) c.failed = failed = true;
  }
  std::mt19937 random(static_cast<unsigned>(GetTickCount()));
  std::vector<Case*> order;
  for (Case& c : cases)
    if (!c.failed) order.push_back(&c);
  for (int round = 0; round < options.rounds; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (Case* c : order)
      if (!c->failed) TimeBatch(*c, nsPerTick);
  }
  SetMounts(1);

  std::printf("%-34s %14s %8s %10s %10s\n", "case", "median ns/op", "IQR", "ops/batch",
              "allocs/op");
  for (Case& c : cases) {
    failed = failed || c.failed;
    if (c.failed) {
      std::printf("%-34s failed its check\n", c.name.c_str());
      continue;
    }
    std::printf("%-34s %14.1f %7.1f%% %10ld %10g\n", c.name.c_str(), Median(c.times),
                SpreadPercent(c.times), c.batch, c.allocs);
  }
  if (!countingAll || !countingLibrary)
    std::printf("(allocations not counted: %s)\n", !countingAll
                                                       ? "msvcrt.dll imports no HeapAlloc by name"
                                                       : "zelfs.dll imports no malloc by name");
  if (!options.out.empty() && !WriteJson(options.out, cases, options)) {
    std::fprintf(stderr, "zelfs_bench_win: cannot write %s\n", options.out.c_str());
    failed = true;
  }
  RemoveFixture();
  if (failed) std::fprintf(stderr, "zelfs_bench_win: a case failed its own check\n");
  return failed ? 1 : 0;
}
