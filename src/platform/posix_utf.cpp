// The POSIX side's UTF-8 and UTF-16 text: the converters the library's
// conversions use (answering as MultiByteToWideChar and WideCharToMultiByte
// with code page 65001 and flags 0 do), the well-formedness checks, and the
// repair of ill-formed paths.
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_text.h"

namespace zelfs::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The well-formed ranges of the Unicode standard for a sequence starting
// with lead (80 or above): how many continuation bytes follow, and the range
// of the first (later ones are always 80..BF). False for a byte that starts
// no sequence.
bool LeadRange(unsigned lead, int& need, unsigned& low, unsigned& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  return true;
}

}  // namespace

namespace {

// True when no byte of the text has its high bit set: whole words, and the
// last (overlapping) word for the rest, so a short path costs a few steps.
bool IsAscii(const unsigned char* bytes, std::size_t size) noexcept {
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  if (size < 8) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= bytes[i];
    return (any & 0x80) == 0;
  }
  std::uint64_t seen = 0, block;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&block, bytes + i, 8);
    seen |= block;
  }
  std::memcpy(&block, bytes + size - 8, 8);
  return ((seen | block) & kHighs) == 0;
}

// The index of the first byte in memory order whose high bit is set in
// highs (a word read with memcpy, only high bits set).
int FirstMarkedByte(std::uint64_t highs) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_clzll(highs) / 8;
#else
  return __builtin_ctzll(highs) / 8;
#endif
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  if (IsAscii(bytes, size)) return true;  // most paths
  std::size_t i = 0;
  while (i < size) {
    // ASCII eight bytes at a time; in a word that holds another byte, the
    // bytes before it are stepped over at once.
    while (size - i >= 8) {
      std::uint64_t block;
      std::memcpy(&block, bytes + i, 8);
      const std::uint64_t highs = block & 0x8080808080808080u;
      if (highs) {
        i += static_cast<std::size_t>(FirstMarkedByte(highs));
        break;
      }
      i += 8;
    }
    while (i < size && bytes[i] < 0x80) ++i;
    if (i == size) break;
    // Two bytes (Latin, Greek, Cyrillic...) are most of what follows.
    const unsigned lead = bytes[i];
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (size - i < 2 || (bytes[i + 1] & 0xC0) != 0x80) return false;
      i += 2;
      continue;
    }
    int need;
    unsigned low, high;
    if (!LeadRange(lead, need, low, high) || size - i <= static_cast<std::size_t>(need))
      return false;
    for (int k = 1; k <= need; ++k, low = 0x80, high = 0xBF) {
      if (bytes[i + k] < low || bytes[i + k] > high) return false;
    }
    i += static_cast<std::size_t>(need) + 1;
  }
  return true;
}

// True for a name of ASCII bytes with no backslash, most names, tested
// eight bytes at a time: no byte has its high bit set, and none equals '\\'
// (a zero byte in the word XORed with backslashes).
bool IsPlainName(std::string_view name) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  constexpr std::uint64_t kBackslashes = 0x5C5C5C5C5C5C5C5Cu;
  const char* at = name.data();
  std::size_t left = name.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    const std::uint64_t flipped = word ^ kBackslashes;
    if ((word | ((flipped - kOnes) & ~flipped)) & kHighs) return false;
  }
  for (; left > 0; ++at, --left) {
    if (static_cast<unsigned char>(*at) >= 0x80 || *at == '\\') return false;
  }
  return true;
}

// Rare (a path a host made up, or a listing of such a name): the round trip
// through UTF-16 is the rule, so it is the repair.
void RepairUtf8(std::string_view text, SmallBuffer<char, 256>& out) {
  if (text.empty()) return;
  const int bytes = static_cast<int>(text.size());
  SmallBuffer<char16_t, 256> wide;
  const int units = Utf8ToUtf16(text.data(), bytes, wide.Grow(text.size()), bytes);
  char* narrow = out.Grow(3 * static_cast<std::size_t>(units));
  const int written = Utf16ToUtf8(wide.c_str(), units, narrow, 3 * units);
  out.Shrink(out.size() - 3 * static_cast<std::size_t>(units) + static_cast<std::size_t>(written));
}

int Utf8ToUtf16(const char* in, int inBytes, char16_t* out, int outCapacity) noexcept {
  if (inBytes <= 0 || outCapacity <= 0) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  int written = 0;
  auto emit = [&](char16_t unit) {
    if (written == outCapacity) return false;
    out[written++] = unit;
    return true;
  };
  int i = 0;
  while (i < inBytes) {
    unsigned lead = bytes[i];
    if (lead < 0x80) {  // most path text: one unit, no decoding
      // Eight ASCII bytes at a time while they last.
      while (inBytes - i >= 8 && outCapacity - written >= 8) {
        std::uint64_t block;
        std::memcpy(&block, bytes + i, 8);
        if (block & 0x8080808080808080u) break;
        for (int k = 0; k < 8; ++k) out[written + k] = bytes[i + k];
        i += 8;
        written += 8;
      }
      for (; i < inBytes && bytes[i] < 0x80; ++i) {
        if (written == outCapacity) return 0;
        out[written++] = static_cast<char16_t>(bytes[i]);
      }
      continue;
    }
    // A sequence broken off at any byte is one maximal subpart, one U+FFFD.
    int need;
    unsigned low, high;
    if (!LeadRange(lead, need, low, high)) {
      if (!emit(kReplacement)) return 0;
      ++i;
      continue;
    }
    std::uint32_t codePoint = lead & (0x3Fu >> need);
    int next = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++next) {
      if (next >= inBytes || bytes[next] < low || bytes[next] > high) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (bytes[next] & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    i = next;
    if (!complete) {
      if (!emit(kReplacement)) return 0;
    } else if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      if (!emit(static_cast<char16_t>(0xD800 + (codePoint >> 10))) ||
          !emit(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))))
        return 0;
    } else if (!emit(static_cast<char16_t>(codePoint))) {
      return 0;
    }
  }
  return written;
}

int Utf16ToUtf8(const char16_t* in, int inUnits, char* out, int outCapacity) noexcept {
  if (inUnits <= 0 || outCapacity <= 0) return 0;
  int written = 0;
  for (int i = 0; i < inUnits; ++i) {
    std::uint32_t codePoint = in[i];
    if (codePoint < 0x80) {  // most path text: one byte, no decoding
      // Four ASCII units at a time while they last.
      while (inUnits - i >= 4 && outCapacity - written >= 4) {
        std::uint64_t block;
        std::memcpy(&block, in + i, 8);
        if (block & 0xFF80FF80FF80FF80u) break;
        for (int k = 0; k < 4; ++k) out[written + k] = static_cast<char>(in[i + k]);
        i += 4;
        written += 4;
      }
      for (; i < inUnits && in[i] < 0x80; ++i) {
        if (written == outCapacity) return 0;
        out[written++] = static_cast<char>(in[i]);
      }
      if (i == inUnits) break;
      codePoint = in[i];
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < inUnits && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      codePoint = kReplacement;  // a lone surrogate
    }
    const int length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    if (length > outCapacity - written) return 0;
    char* bytes = out + written;
    written += length;
    // The lead byte carries the length; each continuation byte six bits.
    static constexpr unsigned char kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int k = length - 1; k > 0; --k) {
      bytes[k] = static_cast<char>(0x80 | (codePoint & 0x3F));
      codePoint >>= 6;
    }
    bytes[0] = static_cast<char>(kLead[length] | codePoint);
  }
  return written;
}

}  // namespace zelfs::platform
