#include "path/path.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/utf.h"

namespace zelfs {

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

std::string ReadBack(std::string_view text) {
  for (char byte : text) {
    if (static_cast<unsigned char>(byte) >= 0x80 || byte == 0) {
      const platform::Utf8Text back(platform::Utf16Text(text).view());
      return std::string(back.view());
    }
  }
  return std::string(text);
}

bool IsFileBeforeSlash(std::string_view path) {
  if (path.empty() || path.back() != '/') return false;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return false;
  // A question: its failure is an answer, and the code stays as it was.
  const std::int32_t before = platform::ThreadError();
  const std::uint32_t attributes = platform::PathAttributes(std::string(path));
  platform::SetThreadError(before);
  return attributes != platform::kInvalidAttributes &&
         (attributes & platform::kDirectoryAttribute) == 0;
}

}  // namespace zelfs
