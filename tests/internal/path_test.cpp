// Path text: separator normalisation, and the UTF-8 / UTF-16 conversion
// that never rejects.
#include "path/path.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#ifndef _WIN32
#include "platform/platform.h"
#include "platform/posix_text.h"
#endif

namespace {

using zelfs_test::TempDir;

// The library's converter, into standard strings.
std::u16string Wide(std::string_view text) {
  return std::u16string(zelfs::platform::Utf16Text(text).view());
}
std::string Narrow(std::u16string_view text) {
  return std::string(zelfs::platform::Utf8Text(text).view());
}

// ---- NormalizeSlashes -----------------------------------------------------

struct SlashCase {
  const char* in;
  const char* out;
};

const SlashCase kSlashCases[] = {
    {"", ""},
    {"a\\b\\c", "a/b/c"},
    {"\\\\server\\share", "//server/share"},             // UNC stays a leading '//'
    {"a\\\\b", "a//b"},                                  // doubled stays doubled
    {"C:\\data\\", "C:/data/"},                          // trailing separator kept
    {"x/./y/../z", "x/./y/../z"},                        // dots are not resolved
    {"Données\\Жук\\café.TXT", "Données/Жук/café.TXT"},  // case and UTF-8 untouched
    {"mixed/\\sep", "mixed//sep"},
    {"no separators", "no separators"},
};

TEST(NormalizeSlashes, ReplacesEveryBackslashAndNothingElse) {
  for (const SlashCase& c : kSlashCases) {
    std::string text = c.in;
    zelfs::NormalizeSlashes(text);
    EXPECT_EQ(text, c.out) << "in: " << c.in;

    // The in-place buffer form agrees, and stops at the size it is given.
    std::string buffer = std::string(c.in) + "\\tail";
    zelfs::NormalizeSlashes(buffer.data(), std::strlen(c.in));
    EXPECT_EQ(buffer, std::string(c.out) + "\\tail") << "in: " << c.in;
  }
}

TEST(NormalizeSlashes, CopyNormalizedCopiesAndNormalises) {
  const char* argument = "root\\sub\\café.txt";
  zelfs::NarrowPath copy;
  zelfs::CopyNormalized(argument, copy);
  EXPECT_EQ(std::string(copy.view()), "root/sub/café.txt");
  EXPECT_STREQ(argument, "root\\sub\\café.txt");  // the caller's text is not touched

  // A long argument (past the inline storage) survives whole.
  std::string longPath;
  for (int i = 0; i < 100; ++i) longPath += "жук\\";
  zelfs::NarrowPath longCopy;
  zelfs::CopyNormalized(longPath.c_str(), longCopy);
  std::string expected = longPath;
  for (char& ch : expected) {
    if (ch == '\\') ch = '/';
  }
  EXPECT_EQ(std::string(longCopy.view()), expected);
}

// ---- The converter (platform/utf.h) ----------------------------------------

TEST(Utf8Conversion, WellFormedTextRoundTrips) {
  const struct {
    const char* utf8;
    std::u16string wide;
  } cases[] = {
      {"", u""},
      {"plain/ascii.txt", u"plain/ascii.txt"},
      {"café", u"caf\u00E9"},
      {"données/жук", u"donn\u00E9es/\u0436\u0443\u043A"},
      {"\xE2\x82\xAC", u"\u20AC"},                            // three bytes
      {"emoji\xF0\x9F\x98\x80.txt", u"emoji\U0001F600.txt"},  // four bytes, a pair
      {"\xEF\xBB\xBF\x62om", u"\uFEFFbom"},                   // a BOM is kept
      {"\xEF\xBF\xBF\xEF\xBF\xBE", u"\uFFFF\uFFFE"},          // noncharacters pass through
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Wide(c.utf8), c.wide) << "utf8: " << c.utf8;
    EXPECT_EQ(Narrow(c.wide), c.utf8) << "utf8: " << c.utf8;
  }
}

#ifndef _WIN32
// The POSIX side hands a path to the system as it is when it is well-formed
// UTF-8, and repairs it otherwise: the check must say "well-formed" exactly
// when the round trip through UTF-16 gives the text back. Every sequence of
// up to three bytes from the edges of the ranges, and four-byte forms, each
// at every offset of a word among ASCII.
TEST(Utf8Conversion, TheWellFormedCheckAgreesWithTheRoundTrip) {
  const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> sequences;
  for (unsigned char a : edges) {
    sequences.push_back(std::string(1, static_cast<char>(a)));
    for (unsigned char b : edges) {
      sequences.push_back(sequences.back().substr(0, 1) + static_cast<char>(b));
      for (unsigned char c : edges)
        sequences.push_back(sequences.back().substr(0, 2) + static_cast<char>(c));
    }
  }
  for (unsigned char lead : {0xF0, 0xF1, 0xF4})
    for (unsigned char b : {0x80, 0x8F, 0x90, 0xBF, 0xC0})
      for (unsigned char c : {0x80, 0xBF, 0x41})
        for (unsigned char d : {0x80, 0xBF, 0x41})
          sequences.push_back(std::string{static_cast<char>(lead), static_cast<char>(b),
                                          static_cast<char>(c), static_cast<char>(d)});
  // Through the seam's own converters, as every path is.
  const auto readsBack = [](const std::string& text) {
    std::u16string wide(text.size(), u'\0');
    const int units = zelfs::platform::Utf8ToUtf16(text.data(), static_cast<int>(text.size()),
                                                   wide.data(), static_cast<int>(wide.size()));
    std::string back(3 * static_cast<std::size_t>(units), '\0');
    const int bytes = zelfs::platform::Utf16ToUtf8(wide.data(), units, back.data(),
                                                   static_cast<int>(back.size()));
    back.resize(static_cast<std::size_t>(bytes));
    return back == text;
  };
  const auto hex = [](const std::string& text) {
    std::string out;
    char byte[4];
    for (unsigned char c : text) {
      std::snprintf(byte, sizeof byte, "%02X ", c);
      out += byte;
    }
    return out;
  };
  for (const std::string& sequence : sequences) {
    for (std::size_t offset = 0; offset < 9; ++offset) {
      const std::string text = std::string("abcdefghi").substr(0, offset) + sequence + "jklmnopqr";
      const bool roundTrips = readsBack(text);
      ASSERT_EQ(zelfs::platform::IsWellFormedUtf8(text), roundTrips) << hex(text);
    }
  }
}
#endif

TEST(Utf8Conversion, StopsAtTheFirstZero) {
  EXPECT_EQ(Wide(std::string_view("ab\0cd", 5)), u"ab");
  EXPECT_EQ(Narrow(std::u16string_view(u"ab\0cd", 5)), "ab");
}

// Ill-formed UTF-8 never fails the conversion: each bad sequence becomes
// U+FFFD, and the ASCII around it is kept. How many U+FFFD a sequence gives
// is the converter's own choice. The POSIX converter gives one per maximal
// subpart (the Unicode recommendation): a lead byte followed by a byte
// outside its allowed range is a subpart of one byte, so an encoded
// surrogate ED A0 80 and an out-of-range F4 90 80 80 give one per byte; the
// native build checks those counts exactly. The Windows build converts with
// the system's MultiByteToWideChar, whose counts are the system's (Wine gives
// two and three for those two); there the test checks what holds for any
// count: the conversion gives something, every ASCII byte comes through in
// order, something was replaced, and nothing but U+FFFD stands for the other
// bytes, at most one per byte.
TEST(Utf8Conversion, IllFormedInputBecomesReplacementCharacters) {
  const struct {
    const char* utf8;
    std::u16string wide;  // the POSIX converter's
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"\xE2\x82", u"\uFFFD"},        // cut short: one subpart
      {"\xE2\x82\x41", u"\uFFFDA"},   // cut short before an 'A', which survives
      {"\xF0\x9F\x98", u"\uFFFD"},    // four-byte form cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong: C0 is never a lead
      {"\x80\x78", u"\uFFFDx"},       // a lone continuation byte, then 'x'
      {"a\xFE\x62\xFF\x63", u"a\uFFFDb\uFFFDc"},
      {"caf\xE9", u"caf\uFFFD"},  // Latin-1, not UTF-8
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.utf8;
    SCOPED_TRACE("utf8 bytes: " + ::testing::PrintToString(bytes));
    const std::u16string got = Wide(bytes);
    std::u16string ascii;
    std::size_t others = 0;
    for (char byte : bytes) {
      if (static_cast<unsigned char>(byte) < 0x80) {
        ascii.push_back(static_cast<char16_t>(byte));
      } else {
        ++others;
      }
    }
    std::u16string kept;
    std::size_t replaced = 0;
    for (char16_t unit : got) {
      if (unit == 0xFFFD) {
        ++replaced;
      } else {
        kept.push_back(unit);
      }
    }
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(kept, ascii);
    EXPECT_GE(replaced, 1u);
    EXPECT_LE(replaced, others);
#ifndef _WIN32
    EXPECT_EQ(got, c.wide);
#endif
  }
  // Well-formed, for contrast: exact on both.
  EXPECT_EQ(Wide("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
}

TEST(Utf8Conversion, LoneSurrogatesBecomeReplacementCharacters) {
  const struct {
    std::u16string wide;
    const char* utf8;
    bool lone;  // what HasLoneSurrogate says
  } cases[] = {
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD", true},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD", true},
      {u"a" + std::u16string(1, char16_t(0xD83D)) + u"b", "a\xEF\xBF\xBD\x62", true},
      // A pair in the wrong order is two lone surrogates.
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xF0\x9F\x98\x80", false},
      {u"caf\u00E9", "caf\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(c.wide), c.utf8);
    EXPECT_EQ(zelfs::platform::HasLoneSurrogate(c.wide), c.lone) << c.utf8;
  }
}

TEST(Utf8Conversion, LongTextConvertsWhole) {
  std::string narrow;
  std::u16string wide;
  for (int i = 0; i < 1000; ++i) {
    narrow += "жук😀/";
    wide += u"\u0436\u0443\u043A\U0001F600/";
  }
  EXPECT_EQ(Wide(narrow), wide);
  EXPECT_EQ(Narrow(wide), narrow);
}

// Text appended piece by piece converts as the whole would, past the inline
// size too, and stays zero-terminated.
TEST(Utf8Conversion, AppendedPiecesConvertAsTheWhole) {
  zelfs::platform::Utf16Text text(std::string_view("Z:/"));
  std::string whole = "Z:/";
  for (int i = 0; i < 100; ++i) {
    text.Append("données/");
    text.Append("\xE2\x82");  // cut short: a U+FFFD of its own
    whole += "données/\xE2\x82";
  }
  EXPECT_EQ(text.view(), Wide(whole));
  EXPECT_EQ(text.c_str()[text.size()], u'\0');
}

}  // namespace
