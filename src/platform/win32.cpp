// The Windows side of the seam: every question goes to the real Win32 or C
// runtime call, always the wide (UTF-16) form, so non-ASCII names never pass
// through the ANSI code page. char16_t and Windows' wchar_t are both 16-bit
// UTF-16 units, so the seam's text is handed over with a reinterpret_cast.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// <windows.h> maps these names onto its A/W variants; the seam uses them for
// its own functions.
#undef CreateDirectory
#undef GetFileAttributes

#include <io.h>
#include <stdio.h>
#include <wchar.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zelfs::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

/// Copies one wide find record into the seam's entry. The record's name is a
/// zero-terminated array of 260 units; its UTF-8 form may be up to three times
/// as long, so it goes into a std::string rather than a fixed array.
void FillEntry(const _wfinddata64i32_t& data, FindEntry& entry) {
  const std::size_t units = wcsnlen(data.name, sizeof(data.name) / sizeof(data.name[0]));
  entry.attributes = static_cast<std::uint32_t>(data.attrib);
  entry.name.assign(3 * units, '\0');
  const int bytes =
      Utf16ToUtf8(reinterpret_cast<const char16_t*>(data.name), static_cast<int>(units),
                  entry.name.data(), static_cast<int>(entry.name.size()));
  entry.name.resize(static_cast<std::size_t>(bytes));
}

}  // namespace

// A capacity of 0 asks Windows for the needed size instead of converting, and
// a negative input length means "up to the terminator": neither is what the
// seam promises, so both are answered here without calling.
int Utf8ToUtf16(const char* in, int inBytes, char16_t* out, int outCapacity) {
  if (inBytes <= 0 || outCapacity <= 0) return 0;
  return ::MultiByteToWideChar(CP_UTF8, 0, in, inBytes, reinterpret_cast<wchar_t*>(out),
                               outCapacity);
}

int Utf16ToUtf8(const char16_t* in, int inUnits, char* out, int outCapacity) {
  if (inUnits <= 0 || outCapacity <= 0) return 0;
  return ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(in), inUnits, out,
                               outCapacity, nullptr, nullptr);
}

std::uint32_t GetFileAttributes(const char16_t* path) {
  return static_cast<std::uint32_t>(::GetFileAttributesW(Wide(path)));
}

// Windows paths are UTF-16: every question goes through GetFileAttributes.
bool GetFileAttributesAsIs(std::string_view, std::uint32_t&) { return false; }

bool CreateDirectory(const char16_t* path) { return ::CreateDirectoryW(Wide(path), nullptr) != 0; }

// _wfopen refuses a directory in every mode (CreateFile without backup
// semantics cannot open one), and the runtime manages its own buffer, so
// buffer stays empty.
std::FILE* OpenFile(const char16_t* path, const char16_t* mode, StreamBuffer& /*buffer*/) {
  return ::_wfopen(Wide(path), Wide(mode));
}

int CloseFile(std::FILE* file) { return std::fclose(file); }

// ftell's long is 32-bit on Windows and wraps past 2 GiB; _ftelli64 does not.
std::int64_t TellFile(std::FILE* file) { return ::_ftelli64(file); }

int SeekFileTo(std::FILE* file, std::int64_t position) {
  return ::_fseeki64(file, position, SEEK_SET) == 0 ? 0 : -1;
}

FindHandle FindFirst(const char* pattern, FindEntry& entry) {
  // Each UTF-8 byte yields at most one UTF-16 unit; one more for the zero.
  const std::size_t bytes = std::strlen(pattern);
  std::u16string widePattern(bytes + 1, u'\0');
  const int units =
      Utf8ToUtf16(pattern, static_cast<int>(bytes), widePattern.data(), static_cast<int>(bytes));
  widePattern.resize(static_cast<std::size_t>(units));

  _wfinddata64i32_t data{};
  const intptr_t find = ::_wfindfirst64i32(Wide(widePattern.c_str()), &data);
  if (find == -1) return kNoFind;
  FillEntry(data, entry);
  return find;
}

bool FindNext(FindHandle find, FindEntry& entry) {
  if (find == kNoFind) return false;
  _wfinddata64i32_t data{};
  if (::_wfindnext64i32(find, &data) != 0) return false;
  FillEntry(data, entry);
  return true;
}

void FindClose(FindHandle find) {
  if (find != kNoFind) ::_findclose(find);
}

}  // namespace zelfs::platform
