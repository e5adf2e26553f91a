// The Windows side of the seam: every question goes to the real Win32 or C
// runtime call, always the wide (UTF-16) form, so non-ASCII names never pass
// through the ANSI code page. Paths arrive as UTF-8 and are converted here,
// on the stack while they are short. char16_t and Windows' wchar_t are both
// 16-bit UTF-16 units, so the converters' text is handed over with a
// reinterpret_cast.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winternl.h>

#include <io.h>
#include <stdio.h>
#include <wchar.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/small_buffer.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "platform/win32_beneath.h"
#include "zelfs_errors.h"

extern "C" NTSTATUS NTAPI NtQueryAttributesFile(POBJECT_ATTRIBUTES, PVOID);

namespace zelfs::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// Windows without the long-path opt-in (which only the host's own manifest
// can give) refuses a path of 260 units or more, and CreateDirectoryW one of
// 248 or more, unless it comes in the \\?\ form. That form skips Windows'
// own reading of the path, so it is made from what that reading gives:
// GetFullPathNameW makes the path absolute, turns '/' into '\', resolves "."
// and "..", drops repeated separators and the trailing dots and spaces
// Windows drops, and names a device (NUL, CON, ...) as \\.\NUL. The long
// form then names exactly what the short form would have named.
constexpr std::size_t kLongFrom = 248;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// "//?/", "//./" and their backslashed forms already name the system's own
// namespace: they go to Windows as they are.
bool IsDeviceForm(const wchar_t* text) {
  return IsSeparator(text[0]) && IsSeparator(text[1]) && (text[2] == L'?' || text[2] == L'.') &&
         IsSeparator(text[3]);
}

// "X:/..." or "//server/...": the length as written is the length Windows
// reads. Anything else is joined to a current directory first.
bool IsAbsolute(const wchar_t* text) {
  if (IsSeparator(text[0])) return IsSeparator(text[1]);
  return text[0] != 0 && text[1] == L':' && IsSeparator(text[2]);
}

// True when no level of the path is longer than a name may be.
bool NamesFit(const wchar_t* text, std::size_t size) {
  std::size_t level = 0;
  for (std::size_t i = 0; i < size; ++i) {
    level = IsSeparator(text[i]) ? 0 : level + 1;
    if (level > kLongestName) return false;
  }
  return true;
}

// A level Windows' reading of a path leaves as it is.
bool IsPlainLevel(const wchar_t* level, std::size_t size) {
  if (size == 0 || level[size - 1] == L'.' || level[size - 1] == L' ') return false;
  if (size < 3) return true;
  wchar_t start[4] = {};
  for (int i = 0; i < 3; ++i) start[i] = level[i] | 0x20;  // ASCII lowercase; others fail below
  for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul", L"com", L"lpt"}) {
    if (std::wmemcmp(start, device, 3) == 0) return false;
  }
  return true;
}

// GetFileAttributesW is Windows' reading of the path (as GetFullPathNameW
// reads it) into the system's own namespace, "\??\" before it, then
// NtQueryAttributesFile. For a drive path that reading changes nothing but
// its '/' into '\', the second alone is asked, which spares a copy on the
// heap and the reading. Left to GetFileAttributesW: an empty level, "." and
// ".." and a level ending in a dot or a space (each read away), a trailing
// separator, a level beginning as a device's name may (con, prn, aux, nul,
// com, lpt), a ':' past the drive's (a stream), what Windows refuses in a
// name, a long path (its \\?\ form is made from that reading), and a failure
// other than "not there" (the call may answer another way for one: a device,
// a file the system holds).
//
// True with the attributes (INVALID_FILE_ATTRIBUTES when nothing is there)
// when the path was answered this way; false when it is GetFileAttributesW's.
bool AttributesAsRead(const wchar_t* text, std::size_t size, DWORD& attributes) {
  constexpr std::size_t kPrefix = 4;  // "\??\"
  wchar_t name[kPrefix + kLongFrom];
  const wchar_t drive = text[0] | 0x20;
  if (size >= kLongFrom || size < 3 || drive < L'a' || drive > L'z' || text[1] != L':' ||
      !IsSeparator(text[2]))
    return false;
  std::wmemcpy(name, L"\\??\\", kPrefix);
  name[kPrefix] = text[0];
  name[kPrefix + 1] = L':';
  name[kPrefix + 2] = L'\\';
  std::size_t level = 3;  // where the current level begins
  for (std::size_t i = 3; i < size; ++i) {
    const wchar_t c = text[i];
    if (IsSeparator(c)) {
      if (!IsPlainLevel(text + level, i - level)) return false;
      name[kPrefix + i] = L'\\';
      level = i + 1;
      continue;
    }
    if (c < 0x20 || std::wcschr(L":*?\"<>|", c)) return false;
    name[kPrefix + i] = c;
  }
  if (size > 3 && !IsPlainLevel(text + level, size - level)) return false;
  UNICODE_STRING object;
  object.Buffer = name;
  object.Length = object.MaximumLength = static_cast<USHORT>((kPrefix + size) * sizeof(wchar_t));
  OBJECT_ATTRIBUTES query;
  InitializeObjectAttributes(&query, &object, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  FILE_BASIC_INFORMATION basic;
  const NTSTATUS status = ::NtQueryAttributesFile(&query, &basic);
  if (status >= 0) {
    attributes = basic.FileAttributes;
    return true;
  }
  attributes = INVALID_FILE_ATTRIBUTES;
  return status == kNameNotFound || status == kPathNotFound;
}

// A path in UTF-16 for one call, as MultiByteToWideChar (code page 65001,
// flags 0) converts it, in the long form when its full form reaches
// kLongFrom units, converted by the library's converter (utf.h). Every call
// that hands a path
// to Windows takes it from here. A path with a name of more than 255 units,
// or longer than Windows takes in any form, is refused here, before any
// system call (ok() false: the caller says ZELFS_ERR_TOO_LONG): Wine would answer "not
// found" for it where Windows says "too long".
class SystemPath {
 public:
  explicit SystemPath(ZStringView text) : text_(text) {
    // A path of at most 255 units holds no level longer than that.
    if (text_.size() > kLongestPath ||
        (text_.size() > kLongestName && !NamesFit(Text(), text_.size()))) {
      ok_ = false;
      return;
    }
    if (IsDeviceForm(Text())) {
      // A host's own \\?\ path comes with its backslashes made '/', a form
      // Windows reads as a short path: a long one goes back as written.
      if (Text()[2] == L'?' && text_.size() >= kLongFrom) Verbatim();
      return;
    }
    if (IsAbsolute(Text()) && text_.size() < kLongFrom) return;
    Lengthen();
  }
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;

  /// False when the path is too long for Windows.
  bool ok() const { return ok_; }
  /// True when the path goes in the long form.
  bool lengthened() const { return !long_.empty(); }
  const wchar_t* c_str() const { return long_.empty() ? Text() : long_.c_str(); }
  std::size_t size() const { return long_.empty() ? text_.size() : long_.size(); }

 private:
  const wchar_t* Text() const { return reinterpret_cast<const wchar_t*>(text_.c_str()); }

  // The text with every '/' a backslash: "//?/C:/x" is "\\?\C:\x".
  void Verbatim() {
    for (const char16_t c : text_.view()) long_.Append(c == u'/' ? L'\\' : static_cast<wchar_t>(c));
  }

  // The full form, and the long form made of it when it reaches kLongFrom.
  // A path GetFullPathNameW cannot read goes as it is, to fail as it would.
  void Lengthen() {
    wchar_t small[MAX_PATH];
    DWORD length = ::GetFullPathNameW(Text(), MAX_PATH, small, nullptr);
    if (length == 0) return;
    const wchar_t* full = small;
    std::wstring large;
    if (length >= MAX_PATH) {
      large.assign(length, L'\0');
      length = ::GetFullPathNameW(Text(), length, large.data(), nullptr);
      if (length == 0 || length >= large.size()) return;
      full = large.c_str();
    }
    if (length < kLongFrom) return;
    if (IsDeviceForm(full)) {
      long_.Append(std::wstring_view(full, length));
    } else if (full[0] == L'\\' && full[1] == L'\\') {
      long_.Append(std::wstring_view(L"\\\\?\\UNC"));
      long_.Append(std::wstring_view(full + 1, length - 1));
    } else {
      long_.Append(std::wstring_view(L"\\\\?\\"));
      long_.Append(std::wstring_view(full, length));
    }
    if (long_.size() > kLongestPath) ok_ = false;
  }

  Utf<char16_t, 260> text_;
  SmallBuffer<wchar_t, 1> long_;
  bool ok_ = true;
};

// The TLS slots taken while the DLL is loaded, given back when it is
// unloaded: a host that loads and unloads it again and again (a plugin host,
// an editor reloading its tools) would otherwise run out of the process's
// 1,088 slots. Two are taken per load: the error code's below, and one by
// the statically linked winpthreads (for its thread records, taken as the
// DLL attaches and never freed). The DLL is linked with
// --wrap=__imp__TlsAlloc@0, so every TlsAlloc in it, the runtime's
// included, comes through KeptTlsAlloc.
constexpr int kKeptSlots = 8;
volatile LONG keptSlots[kKeptSlots] = {
    static_cast<LONG>(TLS_OUT_OF_INDEXES), static_cast<LONG>(TLS_OUT_OF_INDEXES),
    static_cast<LONG>(TLS_OUT_OF_INDEXES), static_cast<LONG>(TLS_OUT_OF_INDEXES),
    static_cast<LONG>(TLS_OUT_OF_INDEXES), static_cast<LONG>(TLS_OUT_OF_INDEXES),
    static_cast<LONG>(TLS_OUT_OF_INDEXES), static_cast<LONG>(TLS_OUT_OF_INDEXES)};

// Replaces one kept slot's entry: from `from` to `to`; false when none holds
// `from`.
bool SwapKeptSlot(LONG from, LONG to) {
  for (volatile LONG& kept : keptSlots)
    if (::InterlockedCompareExchange(&kept, to, from) == from) return true;
  return false;
}

// A slot freed while loaded (a thread that lost the race below) is no longer
// kept.
void FreeSlot(DWORD slot) {
  SwapKeptSlot(static_cast<LONG>(slot), static_cast<LONG>(TLS_OUT_OF_INDEXES));
  ::TlsFree(slot);
}

}  // namespace
}  // namespace zelfs::platform

extern "C" {
// The system's TlsAlloc, as --wrap names the import it replaces.
extern DWORD(WINAPI* const zelfsSystemTlsAlloc)() __asm__("___real__imp__TlsAlloc@0");

DWORD WINAPI zelfsKeptTlsAlloc() {
  const DWORD slot = zelfsSystemTlsAlloc();
  if (slot != TLS_OUT_OF_INDEXES)
    zelfs::platform::SwapKeptSlot(static_cast<LONG>(TLS_OUT_OF_INDEXES), static_cast<LONG>(slot));
  return slot;
}

// What the DLL's calls to TlsAlloc go through.
extern DWORD(WINAPI* const zelfsTlsAllocImport)() __asm__("___wrap__imp__TlsAlloc@0") =
    zelfsKeptTlsAlloc;

// The DLL's entry, called by the runtime's own after its start-up. On an
// unload by FreeLibrary (reserved is null; at process exit it is not, and
// the process's slots go with it) every slot taken while loaded is freed;
// the runtime's detach, which may come after, finds its slot empty and skips
// its records.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    for (volatile LONG& kept : zelfs::platform::keptSlots) {
      const LONG slot = ::InterlockedExchange(&kept, static_cast<LONG>(TLS_OUT_OF_INDEXES));
      if (slot != static_cast<LONG>(TLS_OUT_OF_INDEXES)) ::TlsFree(static_cast<DWORD>(slot));
    }
  }
  return TRUE;
}
}  // extern "C"

namespace zelfs::platform {
namespace {

// The thread's error code lives in a TLS slot of its own: GCC's thread_local
// here is emulated and allocates on a thread's first use, which could fail.
// The slot is taken on first use (the library does nothing when loaded) and
// holds the code itself, not a pointer to it. It is freed when the DLL is
// unloaded (DllMain above).
DWORD ErrorSlot() {
  static volatile LONG slot = static_cast<LONG>(TLS_OUT_OF_INDEXES);
  LONG taken = slot;
  if (taken != static_cast<LONG>(TLS_OUT_OF_INDEXES)) return static_cast<DWORD>(taken);
  const DWORD mine = ::TlsAlloc();
  if (mine == TLS_OUT_OF_INDEXES) return mine;
  taken = ::InterlockedCompareExchange(&slot, static_cast<LONG>(mine),
                                       static_cast<LONG>(TLS_OUT_OF_INDEXES));
  if (taken == static_cast<LONG>(TLS_OUT_OF_INDEXES)) return mine;
  FreeSlot(mine);  // another thread was first
  return static_cast<DWORD>(taken);
}

}  // namespace

// The Windows side's one table: the library's code for each Win32 error a
// call of the seam meets, as the C runtime would have read it.
std::int32_t CodeOfWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NO_MORE_FILES:
      return ZELFS_ERR_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return ZELFS_ERR_PERMISSION_DENIED;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return ZELFS_ERR_ALREADY_EXISTS;
    case ERROR_DIR_NOT_EMPTY:
      return ZELFS_ERR_NOT_EMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ZELFS_ERR_NO_SPACE;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ZELFS_ERR_TOO_LONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ZELFS_ERR_OUT_OF_MEMORY;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return ZELFS_ERR_INVALID_ARGUMENT;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SAME_DEVICE:  // a rename between volumes
      return ZELFS_ERR_NOT_SUPPORTED;
    default:
      return ZELFS_ERR_IO;
  }
}

namespace {

// How a Windows seam function fails after a Win32 call did: records the
// code of the call's last error and gives result, in one step.
template <typename Result>
Result FailWithLastError(Result result) {
  SetThreadError(CodeOfWin32(::GetLastError()));
  return result;
}

// A listed name in UTF-8. A record's name is at most 260 units, each at most
// 3 bytes in UTF-8 (a surrogate pair, two units, makes 4): any name fits
// inline.
using ListedName = Utf<char, 3 * MAX_PATH + 1>;

/// Converts the record's name into name and fills the entry; false for a
/// name that, handed back, would not name this entry: one with a lone
/// surrogate, which has no UTF-8 form, and one ending in '.' or ' ', which
/// Windows drops from a path ("apache./" opens "apache/").
bool FillEntry(const WIN32_FIND_DATAW& data, ListedName& name, FindEntry& entry) {
  const std::size_t units = wcsnlen(data.cFileName, MAX_PATH);
  const wchar_t* const text = data.cFileName;
  const bool dotEntry =
      (units == 1 || units == 2) && text[0] == L'.' && (units == 1 || text[1] == L'.');
  if (units != 0 && !dotEntry && (text[units - 1] == L'.' || text[units - 1] == L' ')) return false;
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(text), units);
  if (HasLoneSurrogate(wide)) return false;
  name.Clear();
  name.Append(wide);
  if (name.size() == 0 && units != 0) return false;
  entry.attributes = static_cast<std::uint32_t>(data.dwFileAttributes);
  entry.name = name.c_str();
  entry.size = name.size();
  return true;
}

}  // namespace

struct SharedLock {
  SRWLOCK lock;
};

// SRWLOCK_INIT is all zero: the lock is in place before any code runs, and
// it needs no destruction.
SharedLock processLock = {SRWLOCK_INIT};

void LockShared(SharedLock& lock) noexcept { ::AcquireSRWLockShared(&lock.lock); }
void UnlockShared(SharedLock& lock) noexcept { ::ReleaseSRWLockShared(&lock.lock); }
void LockExclusive(SharedLock& lock) noexcept { ::AcquireSRWLockExclusive(&lock.lock); }
bool TryLockExclusive(SharedLock& lock) noexcept {
  return ::TryAcquireSRWLockExclusive(&lock.lock) != 0;
}
void UnlockExclusive(SharedLock& lock) noexcept { ::ReleaseSRWLockExclusive(&lock.lock); }

// TlsGetValue and TlsSetValue set the Win32 last error; the host's is kept.
std::int32_t ThreadError() noexcept {
  const DWORD slot = ErrorSlot();
  if (slot == TLS_OUT_OF_INDEXES) return ZELFS_OK;
  const DWORD saved = ::GetLastError();
  const auto code = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(::TlsGetValue(slot)));
  ::SetLastError(saved);
  return code;
}

void SetThreadError(std::int32_t code) noexcept {
  const DWORD slot = ErrorSlot();
  if (slot == TLS_OUT_OF_INDEXES) return;
  const DWORD saved = ::GetLastError();
  ::TlsSetValue(slot, reinterpret_cast<void*>(static_cast<std::intptr_t>(code)));
  ::SetLastError(saved);
}

// A capacity of 0 asks Windows for the needed size instead of converting, and
// a negative input length means "up to the terminator": neither is what the
// seam promises, so both are answered here without calling.
int Utf8ToUtf16(const char* in, int inBytes, char16_t* out, int outCapacity) noexcept {
  if (inBytes <= 0 || outCapacity <= 0) return 0;
  return ::MultiByteToWideChar(CP_UTF8, 0, in, inBytes, reinterpret_cast<wchar_t*>(out),
                               outCapacity);
}

int Utf16ToUtf8(const char16_t* in, int inUnits, char* out, int outCapacity) noexcept {
  if (inUnits <= 0 || outCapacity <= 0) return 0;
  return ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(in), inUnits, out,
                               outCapacity, nullptr, nullptr);
}

// Windows matches names without regard to case already: the matching asked
// for is how these calls answer anyway.
std::uint32_t PathAttributes(ZStringView path, Matching) {
  const SystemPath wide(path);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, kInvalidAttributes);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError(kInvalidAttributes);
  return static_cast<std::uint32_t>(attributes);
}

bool ProbeExists(ZStringView path, Matching, bool directory, bool* exists) {
  const SystemPath wide(path);
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (wide.ok() && !AttributesAsRead(wide.c_str(), wide.size(), attributes))
    attributes = ::GetFileAttributesW(wide.c_str());
  *exists = IsThereAs(attributes, directory);
  return true;
}

bool MakeDirectory(ZStringView path, Matching) {
  const SystemPath wide(path);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, false);
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
  return FailWithLastError(false);
}

bool MayNeedLongForm(std::string_view start, std::size_t length) noexcept {
  if (length >= kLongFrom) return true;
  const auto separator = [&start](std::size_t at) {
    return at < start.size() && (start[at] == '/' || start[at] == '\\');
  };
  const bool absolute =
      separator(0) ? separator(1) : start.size() > 2 && start[1] == ':' && separator(2);
  return !absolute;
}

bool LongHostPath(ZStringView path, std::string& out) {
  const SystemPath wide(path);
  if (!wide.ok() || !wide.lengthened()) return false;
  const Utf8Text narrow(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.c_str()), wide.size()));
  if (narrow.size() == 0) return false;
  out.assign(narrow.view());
  return true;
}

bool ResolvePath(const char* path, Matching, std::string& out) {
  out.append(path);
  return true;
}

namespace {

// The access a request asks for, and what happens to a file that is or is
// not there: the C runtime's choices for the same mode texts.
DWORD AccessOf(unsigned flags) {
  DWORD access = 0;
  if (flags & kOpenRead) access |= GENERIC_READ;
  if (flags & kOpenWrite) access |= GENERIC_WRITE;
  return access;
}

DWORD DispositionOf(unsigned flags) {
  if (flags & kOpenTruncate) return (flags & kOpenCreate) ? CREATE_ALWAYS : TRUNCATE_EXISTING;
  return (flags & kOpenCreate) ? OPEN_ALWAYS : OPEN_EXISTING;
}

// A handle opened with no security attributes is not inherited: a child
// process the host starts would otherwise hold the file open, undeletable,
// until it exits. Others may read and write the file meanwhile, as they may
// one the C runtime opened.
HANDLE OpenWide(const wchar_t* path, unsigned flags) {
  const HANDLE handle =
      ::CreateFileW(path, AccessOf(flags), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    DispositionOf(flags), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  const std::int32_t code = CodeOfWin32(::GetLastError());
  if (code != ZELFS_ERR_PERMISSION_DENIED) return Fail(code, INVALID_HANDLE_VALUE);
  // Windows says "access denied" for a directory too (CreateFileW opens one
  // only with backup semantics); tell them apart.
  const DWORD attributes = ::GetFileAttributesW(path);
  const bool directory =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  return Fail(directory ? ZELFS_ERR_IS_A_DIRECTORY : code, INVALID_HANDLE_VALUE);
}

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Moves the handle's pointer to position unless it stands there already.
bool PointTo(HANDLE handle, std::int64_t position, std::int64_t& pointer) {
  if (pointer == position) return true;
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (!::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN)) {
    pointer = -1;
    return FailWithLastError(false);
  }
  pointer = position;
  return true;
}

}  // namespace

FileHandle OpenFileHandle(ZStringView path, unsigned flags, Matching) {
  const SystemPath wide(path);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, kNoFile);
  const HANDLE handle = OpenWide(wide.c_str(), flags);
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// Reads and writes go at the handle's own pointer, moved only when the
// stream's position is elsewhere: a read or write at an offset given with it
// (an OVERLAPPED record) is many times slower under Wine.
std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::int64_t position,
                        std::int64_t& pointer) noexcept {
  if (!PointTo(AsHandle(file), position, pointer)) return -1;
  DWORD got = 0;
  const DWORD wanted = count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(count);
  if (!::ReadFile(AsHandle(file), buffer, wanted, &got, nullptr)) {
    pointer = -1;
    return FailWithLastError(-1);
  }
  pointer += got;
  return got;
}

// An append asks for the size first and writes there, as the C runtime
// does; a short write is the disk running full.
std::int64_t WriteFileAt(FileHandle file, const void* buffer, std::size_t count,
                         std::int64_t position, std::int64_t& pointer) noexcept {
  if (position < 0) {
    position = FileHandleSize(file);
    if (position < 0) return -1;
  }
  if (!PointTo(AsHandle(file), position, pointer)) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t left = count - done;
    const DWORD wanted = left > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(left);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(file), bytes + done, wanted, &put, nullptr)) {
      pointer = -1;
      return FailWithLastError(-1);
    }
    pointer += put;
    if (put == 0) return Fail(ZELFS_ERR_NO_SPACE, -1);
    done += put;
  }
  return static_cast<std::int64_t>(count);
}

std::int64_t FileHandleSize(FileHandle file) noexcept {
  LARGE_INTEGER size;
  if (::GetFileSizeEx(AsHandle(file), &size)) return size.QuadPart;
  return FailWithLastError(-1);
}

int CloseFileHandle(FileHandle file) noexcept {
  if (::CloseHandle(AsHandle(file))) return 0;
  return FailWithLastError(-1);
}

// ---- Listings and paths kept beneath a root --------------------------------
//
// Opens, level creation, attributes, file facts and changes beneath an
// anchor go one level at a time beneath the root's handle
// (win32_beneath.cpp). A listing still goes by full path: the listed
// directory is checked first by its final path (junctions and symbolic
// links followed).

namespace {

// A listing: the system's find handle, the current name in UTF-8 and,
// beneath an anchor, the anchor and the listed directory's path, by which
// each entry is checked.
struct Listing {
  HANDLE find = INVALID_HANDLE_VALUE;
  const Anchor* anchor = nullptr;
  std::string directory;  // ends in '/'
  ListedName name;
  ~Listing() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
  }
};

bool Keeps(const Listing& listing, const FindEntry& entry);

// Fills entry with the next entry the listing gives out; false at the end.
bool NextEntry(Listing& listing, FindEntry& entry) {
  WIN32_FIND_DATAW data;
  do {
    if (!::FindNextFileW(listing.find, &data)) return false;
  } while (!FillEntry(data, listing.name, entry) || !Keeps(listing, entry));
  return true;
}

// Starts a listing on a pattern; kNoFind (code recorded) when the directory
// cannot be listed or nothing it gives out matches. The basic record (no
// short name) and large fetches: the listing asks the system for entries in
// large blocks. The C runtime's answer for a failed start: "not found" for a
// missing directory or no match, EINVAL otherwise (a file given as the
// directory).
FindHandle Start(std::unique_ptr<Listing> listing, const char* pattern, FindEntry& entry) {
  const SystemPath wide(pattern);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, kNoFind);
  WIN32_FIND_DATAW data;
  listing->find = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing->find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return Fail(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                        error == ERROR_NO_MORE_FILES
                    ? ZELFS_ERR_NOT_FOUND
                : error == ERROR_NOT_ENOUGH_MEMORY ? ZELFS_ERR_OUT_OF_MEMORY
                                                   : ZELFS_ERR_INVALID_ARGUMENT,
                kNoFind);
  }
  if ((FillEntry(data, listing->name, entry) && Keeps(*listing, entry)) ||
      NextEntry(*listing, entry))
    return reinterpret_cast<FindHandle>(listing.release());
  return Fail(ZELFS_ERR_NOT_FOUND, kNoFind);
}

}  // namespace

FindHandle FindFirst(const char* pattern, FindEntry& entry, Matching) {
  return Start(std::make_unique<Listing>(), pattern, entry);
}

bool FindNext(FindHandle find, FindEntry& entry) {
  if (find == kNoFind) return false;
  return NextEntry(*reinterpret_cast<Listing*>(find), entry);
}

void FindClose(FindHandle find) {
  if (find != kNoFind) delete reinterpret_cast<Listing*>(find);
}

// The final path of an open handle (junctions and links followed), or empty:
// the object's name in the system's own namespace, its volume included
// ("\\Device\\HarddiskVolume3\\Users\\...", under Wine "\\??\\C:\\users\\..."),
// which names one object however long it is. GetFinalPathNameByHandleW
// would give it too, but under Wine it fails for anything past MAX_PATH
// whatever the buffer; NtQueryObject answers at any length, in one call.
std::wstring FinalPath(HANDLE handle) {
  alignas(UNICODE_STRING) char small[sizeof(UNICODE_STRING) + (MAX_PATH + 64) * sizeof(wchar_t)];
  auto* name = reinterpret_cast<UNICODE_STRING*>(small);
  std::unique_ptr<char[]> large;
  ULONG needed = 0;
  NTSTATUS status = ::NtQueryObject(handle, ObjectNameInformation, name, sizeof small, &needed);
  if (status == static_cast<NTSTATUS>(0x80000005L) ||  // STATUS_BUFFER_OVERFLOW
      status == static_cast<NTSTATUS>(0xC0000004L)) {  // STATUS_INFO_LENGTH_MISMATCH
    if (needed <= sizeof small) return std::wstring();
    large.reset(new char[needed]);
    name = reinterpret_cast<UNICODE_STRING*>(large.get());
    status = ::NtQueryObject(handle, ObjectNameInformation, name, needed, &needed);
  }
  if (status < 0 || !name->Buffer) return std::wstring();
  return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

// True when a final path is the root or lies beneath it.
bool Inside(const Anchor& anchor, const std::wstring& final) {
  const std::wstring& root = anchor.finalRoot;
  if (final.size() + 1 == root.size())
    return ::CompareStringOrdinal(final.data(), static_cast<int>(final.size()), root.data(),
                                  static_cast<int>(final.size()), TRUE) == CSTR_EQUAL;
  return final.size() >= root.size() &&
         ::CompareStringOrdinal(final.data(), static_cast<int>(root.size()), root.data(),
                                static_cast<int>(root.size()), TRUE) == CSTR_EQUAL;
}

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

// The final path of what a path names, opened for no access at all (a
// directory too); empty when it cannot be opened.
std::wstring FinalPathOf(const std::string& path) {
  const SystemPath wide(path.c_str());
  if (!wide.ok()) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::wstring();
  }
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::wstring();
  // Closed however this ends, a throw from the text's copy included.
  const std::unique_ptr<void, HandleCloser> owned(handle);
  return FinalPath(handle);
}

std::string Joined(const Anchor& anchor, const char* rel) {
  while (*rel == '/') ++rel;
  return anchor.root + rel;
}

// The errors of a path that names nothing (yet): a missing level, or a
// file written as a directory ("f.txt/", "f.txt/x").
bool Unreached(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY;
}

// Windows marks every link and junction as a reparse point. Wine marks only
// links to directories, and shows a link to a file as a plain file.
bool FileLinksUnmarked() {
  static const bool wine =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// Beneath an anchor a listing gives out only entries that stay beneath it:
// a link that leads out, to a file or a directory, is left out, as is one
// that leads nowhere. Only an entry that may be a link is opened to see
// where it leads: a reparse point, and under Wine any file.
bool Keeps(const Listing& listing, const FindEntry& entry) {
  const std::string_view name(entry.name, entry.size);
  if (!listing.anchor || name == "." || name == "..") return true;
  const bool reparsePoint = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!reparsePoint && (directory || !FileLinksUnmarked())) return true;
  const std::wstring final = FinalPathOf(listing.directory + entry.name);
  if (final.empty()) return !reparsePoint;
  return Inside(*listing.anchor, final);
}

}  // namespace

// The root is held open, others free to rename or remove it, as a
// descriptor is held on POSIX.
Anchor* OpenAnchor(const char* root) {
  const SystemPath wide(root);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, nullptr);
  const HANDLE handle = ::CreateFileW(
      wide.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError(nullptr);
  // Closed however this ends, a throw from the allocations included.
  std::unique_ptr<void, HandleCloser> owned(handle);
  std::wstring final = FinalPath(handle);
  BY_HANDLE_FILE_INFORMATION facts;
  if (final.empty() || !::GetFileInformationByHandle(handle, &facts))
    return FailWithLastError(nullptr);
  if (final.back() != L'\\') final.push_back(L'\\');
  const std::uint64_t id =
      (static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
  Anchor* anchor = new Anchor{root, std::move(final), handle, id};
  owned.release();
  if (anchor->root.empty() || anchor->root.back() != '/') anchor->root.push_back('/');
  return anchor;
}

Anchor* CopyAnchor(const Anchor& anchor) {
  HANDLE copy;
  if (!::DuplicateHandle(::GetCurrentProcess(), anchor.handle, ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
    return FailWithLastError(nullptr);
  std::unique_ptr<void, HandleCloser> owned(copy);
  Anchor* made = new Anchor{anchor.root, anchor.finalRoot, copy, anchor.id};
  owned.release();
  return made;
}

void CloseAnchor(Anchor* anchor) noexcept {
  if (!anchor) return;
  ::CloseHandle(anchor->handle);
  delete anchor;
}

FindHandle FindFirstBeneath(const Anchor& anchor, const char* pattern, FindEntry& entry) {
  const std::string path = Joined(anchor, pattern);
  std::string directory = path.substr(0, path.rfind('/') + 1);
  const std::wstring final = FinalPathOf(directory);
  if (final.empty()) return FailWithLastError(kNoFind);
  if (!Inside(anchor, final)) return Fail(ZELFS_ERR_OUTSIDE_ROOT, kNoFind);
  auto listing = std::make_unique<Listing>();
  listing->anchor = &anchor;
  listing->directory = std::move(directory);
  return Start(std::move(listing), path.c_str(), entry);
}

// ---- Changes and facts -----------------------------------------------------

namespace {

// 100 ns steps from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

void FactsOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written,
             FileFacts& facts) {
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.kind = directory                              ? FileFacts::Kind::kDirectory
               : (attributes & FILE_ATTRIBUTE_DEVICE) ? FileFacts::Kind::kOther
                                                      : FileFacts::Kind::kFile;
  facts.size =
      directory ? 0
                : static_cast<std::int64_t>((static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  facts.modifiedNs = (ticks - kUnixEpochIn100ns) * 100;
  facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool Failed() { return FailWithLastError(false); }

}  // namespace

// A stat that found nothing: "f.txt/" is a file written as a directory,
// which Windows calls an invalid name; nothing is there, as Linux answers.
bool StatFailed() {
  if (!Unreached(::GetLastError())) return Failed();
  return Fail(ZELFS_ERR_NOT_FOUND, false);
}

bool StatPath(const Anchor* anchor, const char* path, FileFacts& facts) {
  if (anchor) {
    const FileHandle file = OpenBeneathForFacts(*anchor, path);
    if (file == kNoFile) return false;
    const bool got = StatFile(file, facts);
    ::CloseHandle(AsHandle(file));
    return got;
  }
  const SystemPath wide(path);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, false);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return StatFailed();
  FactsOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
          facts);
  return true;
}

bool StatFile(FileHandle file, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION data;
  if (!::GetFileInformationByHandle(AsHandle(file), &data)) return Failed();
  FactsOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
          facts);
  return true;
}

bool RemoveFile(const Anchor* anchor, const char* path) {
  if (anchor) return RemoveBeneath(*anchor, path, false);
  const SystemPath wide(path);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, false);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(ZELFS_ERR_IS_A_DIRECTORY, false);
  return ::DeleteFileW(wide.c_str()) ? true : Failed();
}

bool RemoveEmptyDirectory(const Anchor* anchor, const char* path) {
  if (anchor) return RemoveBeneath(*anchor, path, true);
  const SystemPath wide(path);
  if (!wide.ok()) return Fail(ZELFS_ERR_TOO_LONG, false);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  // A file where a directory was named reads as a missing level, as POSIX's
  // ENOTDIR does: the caller tells a file apart.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(ZELFS_ERR_NOT_FOUND, false);
  return ::RemoveDirectoryW(wide.c_str()) ? true : Failed();
}

bool RenamePath(const Anchor* anchor, const char* source, const char* target, bool replace) {
  if (anchor) return RenameBeneath(*anchor, source, target, replace);
  const SystemPath wideFrom(source), wideTo(target);
  if (!wideFrom.ok() || !wideTo.ok()) return Fail(ZELFS_ERR_TOO_LONG, false);
  if (replace) {
    const DWORD existing = ::GetFileAttributesW(wideTo.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
      return Fail(ZELFS_ERR_PERMISSION_DENIED, false);
  }
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0;
  // Scanners and indexers hold a file for a moment: a replacement refused
  // for sharing is tried again for about a second.
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags)) return true;
    const DWORD error = ::GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      error == ERROR_ACCESS_DENIED;
    if (!replace || !held || attempt == 20) return Fail(CodeOfWin32(error), false);
    ::Sleep(50);
  }
}

// NTFS keeps its directories' entries in its own journal.
bool SyncDirectory(const Anchor*, const char*) { return true; }

// The end is set by moving the handle's pointer there; the stream that asks
// knows its pointer has moved.
int ResizeFile(FileHandle file, std::int64_t size) noexcept {
  LARGE_INTEGER end{};
  end.QuadPart = size;
  if (::SetFilePointerEx(AsHandle(file), end, nullptr, FILE_BEGIN) &&
      ::SetEndOfFile(AsHandle(file)))
    return 0;
  return FailWithLastError(-1);
}

int SyncFile(FileHandle file) noexcept {
  if (::FlushFileBuffers(AsHandle(file))) return 0;
  return FailWithLastError(-1);
}

}  // namespace zelfs::platform
