#include "path/path.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace zelfs {
namespace {

// The converters stop at the first zero, as the zero-filled buffers of the
// platform calls do.
template <typename Char>
std::size_t UpToZero(const Char* text, std::size_t size) {
  return static_cast<std::size_t>(std::find(text, text + size, Char()) - text);
}

}  // namespace

// The seam takes the UTF-8 text as it is: it reads ill-formed bytes as the
// conversion to UTF-16 would (U+FFFD), and the path ends at its zero.
std::uint32_t PathAttributes(ZStringView path, platform::Matching matching) {
  return platform::GetFileAttributes(path, matching);
}

void NormalizeSlashes(std::string& text) { NormalizeSlashes(text.data(), text.size()); }

// Most paths hold no backslash: memchr finds that out a word at a time.
void NormalizeSlashes(char* text, std::size_t size) {
  char* const end = text + size;
  for (char* at = text; at != end; ++at) {
    at = static_cast<char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)));
    if (!at) break;
    *at = '/';
  }
}

// Copied and normalised in one pass, a word at a time (the last word
// overlapping the one before): a word with no backslash (no zero byte once
// XORed with backslashes) is stored as it is.
void CopyNormalized(const char* text, NarrowPath& out) {
  const std::size_t size = std::strlen(text);
  char* to = out.Grow(size);
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) to[i] = text[i] == '\\' ? '/' : text[i];
    return;
  }
  const auto copyWord = [text, to](std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    constexpr std::uint64_t kBackslashes = 0x5C5C5C5C5C5C5C5Cu;
    std::uint64_t word;
    std::memcpy(&word, text + at, 8);
    std::memcpy(to + at, &word, 8);
    const std::uint64_t flipped = word ^ kBackslashes;
    if ((flipped - kOnes) & ~flipped & kHighs) NormalizeSlashes(to + at, 8);
  };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) copyWord(at);
  if (at < size) copyWord(size - 8);
}

void AppendWide(std::string_view text, WidePath& out) {
  // Every UTF-8 byte yields at most one UTF-16 unit.
  if (text.empty()) return;
  std::size_t start = out.size();
  char16_t* units = out.Grow(text.size());
  int written = platform::Utf8ToUtf16(text.data(), static_cast<int>(text.size()), units,
                                      static_cast<int>(text.size()));
  out.Shrink(start + UpToZero(units, static_cast<std::size_t>(written)));
}

void AppendNarrow(std::u16string_view text, std::string& out) {
  // Every UTF-16 unit yields at most three bytes.
  if (text.empty()) return;
  std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  int written = platform::Utf16ToUtf8(text.data(), static_cast<int>(text.size()), &out[start],
                                      static_cast<int>(3 * text.size()));
  out.resize(start + UpToZero(&out[start], static_cast<std::size_t>(written)));
}

std::u16string Utf8ToWide(std::string_view text) {
  WidePath wide;
  AppendWide(text, wide);
  return std::u16string(wide.view());
}

std::string WideToUtf8(std::u16string_view text) {
  std::string narrow;
  AppendNarrow(text, narrow);
  return narrow;
}

std::string ReadBack(std::string_view text) {
  for (char byte : text)
    if (static_cast<unsigned char>(byte) >= 0x80 || byte == 0) return WideToUtf8(Utf8ToWide(text));
  return std::string(text);
}

bool IsDirectoryPath(ZStringView path, platform::Matching matching) {
  std::uint32_t attributes = PathAttributes(path, matching);
  return attributes != platform::kInvalidAttributes &&
         (attributes & platform::kDirectoryAttribute) != 0;
}

bool IsFilePath(ZStringView path, platform::Matching matching) {
  std::uint32_t attributes = PathAttributes(path, matching);
  return attributes != platform::kInvalidAttributes &&
         (attributes & platform::kDirectoryAttribute) == 0;
}

bool IsFileBeforeSlash(std::string_view path) {
  if (path.empty() || path.back() != '/') return false;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return !path.empty() && IsFilePath(std::string(path));
}

bool MakeDirectory(ZStringView path) { return platform::CreateDirectory(path); }

}  // namespace zelfs
