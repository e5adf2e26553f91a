// The library's one converter between UTF-8 and UTF-16: every part that
// converts text (the Windows side's paths and listed names, the POSIX side's
// names compared without case, the path room's read-back) holds one for the
// length of a call. It converts with the seam's Utf8ToUtf16 and Utf16ToUtf8,
// which read text exactly as Windows does, and keeps the result on the
// stack while it is short.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "common/small_buffer.h"
#include "platform/platform.h"

namespace zelfs::platform {

/// Text converted to UTF-16 (To = char16_t) from UTF-8, or to UTF-8 (To =
/// char) from UTF-16, held inline up to N units. It never fails: each
/// maximal ill-formed UTF-8 subsequence becomes U+FFFD, a lone surrogate
/// EF BF BD. ASCII, most path text, is copied unit by unit; the converter
/// takes over at the first other unit. The text stops at the first zero
/// unit, as a zero-terminated buffer would, and is kept zero-terminated.
template <typename To, std::size_t N = 256>
class Utf {
 public:
  using From = std::conditional_t<std::is_same_v<To, char16_t>, char, char16_t>;
  static_assert(std::is_same_v<To, char16_t> || std::is_same_v<To, char>, "UTF-8 or UTF-16");

  Utf() = default;
  explicit Utf(std::basic_string_view<From> text) { Append(text); }
  Utf(const Utf&) = delete;
  Utf& operator=(const Utf&) = delete;

  /// Appends the conversion of text.
  void Append(std::basic_string_view<From> text) {
    if (text.empty()) return;
    const std::size_t start = text_.size();
    To* const out = text_.Grow(kGrowth * text.size());
    std::size_t done = 0;
    while (done < text.size() && IsAscii(text[done])) {
      if (text[done] == From()) {
        text_.Shrink(start + done);
        return;
      }
      out[done] = static_cast<To>(text[done]);
      ++done;
    }
    if (done < text.size()) {
      const std::size_t left = text.size() - done;
      const int written = Convert(text.data() + done, static_cast<int>(left), out + done,
                                  static_cast<int>(kGrowth * left));
      const To* const from = out + done;
      const To* const end = from + (written > 0 ? written : 0);
      done += static_cast<std::size_t>(std::find(from, end, To()) - from);
    }
    text_.Shrink(start + done);
  }
  void Clear() { text_.Shrink(0); }

  const To* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  std::basic_string_view<To> view() const { return text_.view(); }

 private:
  // A UTF-8 byte makes at most one UTF-16 unit; a UTF-16 unit at most three
  // bytes.
  static constexpr std::size_t kGrowth = sizeof(To) == 1 ? 3 : 1;

  static bool IsAscii(From unit) { return static_cast<std::make_unsigned_t<From>>(unit) < 0x80; }
  static int Convert(const char* in, int bytes, char16_t* out, int room) {
    return Utf8ToUtf16(in, bytes, out, room);
  }
  static int Convert(const char16_t* in, int units, char* out, int room) {
    return Utf16ToUtf8(in, units, out, room);
  }

  SmallBuffer<To, N> text_;
};

/// UTF-8 text converted to UTF-16, and UTF-16 text converted to UTF-8.
using Utf16Text = Utf<char16_t>;
using Utf8Text = Utf<char>;

/// True when text holds a surrogate that is not half of a pair: text with
/// no UTF-8 form of its own (Utf8Text writes U+FFFD for it).
inline bool HasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
      return true;
    ++i;
  }
  return false;
}

}  // namespace zelfs::platform
