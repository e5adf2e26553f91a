// Path text and the platform questions: separator normalisation, UTF-8 /
// UTF-16 conversion that never rejects, and the directory / file / mkdir
// queries on real paths.
#include "path/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_support.h"

namespace {

using zelfs_test::TempDir;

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

// ---- Utf8ToWide / WideToUtf8 ----------------------------------------------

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
    EXPECT_EQ(zelfs::Utf8ToWide(c.utf8), c.wide) << "utf8: " << c.utf8;
    EXPECT_EQ(zelfs::WideToUtf8(c.wide), c.utf8) << "utf8: " << c.utf8;
  }
}

TEST(Utf8Conversion, StopsAtTheFirstZero) {
  EXPECT_EQ(zelfs::Utf8ToWide(std::string_view("ab\0cd", 5)), u"ab");
  EXPECT_EQ(zelfs::WideToUtf8(std::u16string_view(u"ab\0cd", 5)), "ab");
}

// Ill-formed UTF-8 never fails the conversion; each bad sequence becomes
// U+FFFD. The POSIX converter gives one U+FFFD per maximal subpart (the
// Unicode recommendation): a lead byte followed by a byte outside its allowed
// range is a subpart of one byte, so an encoded surrogate ED A0 80 and an
// out-of-range F4 90 80 80 give one per byte. The Windows build uses the
// system's MultiByteToWideChar, whose counts for those two differ (Wine was
// observed giving two and three); that build asserts what it was observed
// to give.
TEST(Utf8Conversion, IllFormedInputBecomesReplacementCharacters) {
  const struct {
    const char* utf8;
    std::u16string wide;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"\xE2\x82", u"\uFFFD"},        // cut short: one subpart
      {"\xE2\x82\x41", u"\uFFFDA"},   // cut short before an 'A', which survives
      {"\xF0\x9F\x98", u"\uFFFD"},    // four-byte form cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong: C0 is never a lead
      {"\x80\x78", u"\uFFFDx"},       // a lone continuation byte, then 'x'
      {"a\xFE\x62\xFF\x63", u"a\uFFFDb\uFFFDc"},
      {"caf\xE9", u"caf\uFFFD"},  // Latin-1, not UTF-8
#ifdef _WIN32
      {"\xED\xA0\x80", u"\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
#else
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
#endif
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // well-formed, for contrast
  };
  for (const auto& c : cases) {
    std::u16string got = zelfs::Utf8ToWide(c.utf8);
    EXPECT_EQ(got, c.wide) << "utf8 bytes: " << ::testing::PrintToString(std::string(c.utf8));
  }
}

TEST(Utf8Conversion, LoneSurrogatesBecomeReplacementCharacters) {
  const struct {
    std::u16string wide;
    const char* utf8;
  } cases[] = {
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
      {u"a" + std::u16string(1, char16_t(0xD83D)) + u"b", "a\xEF\xBF\xBD\x62"},
      // A pair in the wrong order is two lone surrogates.
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zelfs::WideToUtf8(c.wide), c.utf8);
  }
}

TEST(Utf8Conversion, LongTextConvertsWhole) {
  std::string narrow;
  std::u16string wide;
  for (int i = 0; i < 1000; ++i) {
    narrow += "жук😀/";
    wide += u"\u0436\u0443\u043A\U0001F600/";
  }
  EXPECT_EQ(zelfs::Utf8ToWide(narrow), wide);
  EXPECT_EQ(zelfs::WideToUtf8(wide), narrow);
}

// ---- IsDirectoryPath / IsFilePath / MakeDirectory -------------------------

TEST(PathQueries, AnswerForDirectoriesFilesAndMissingPaths) {
  TempDir tmp;
  tmp.MakeDir("données");
  tmp.WriteFile("café.txt", "x");
  tmp.WriteFile("bad\xEF\xBF\xBD.txt", "x");  // a U+FFFD in the name

  const struct {
    std::string path;
    bool isDirectory;
    bool isFile;
  } cases[] = {
      {tmp.path(), true, false},
      {tmp / "données", true, false},
      {tmp / "données/", true, false},  // a trailing '/' on a directory is accepted
      {tmp / "données//", true, false},
      {tmp / "café.txt", false, true},
      {tmp / "café.txt/", false, false},  // a file followed by '/' cannot be asked about
      {tmp / "missing", false, false},
      {tmp / "missing/", false, false},
      {tmp / "données/missing.txt", false, false},
      {"", false, false},
      // Ill-formed bytes are asked about as the U+FFFD they convert to.
      {tmp / "bad\xFF.txt", false, true},
      {tmp / "bad\xE2\x82.txt", false, true},  // a sequence broken off: one U+FFFD
      {tmp / "bad\xFF\xFF.txt", false, false},
      {tmp / "caf\xC3", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zelfs::IsDirectoryPath(c.path), c.isDirectory) << c.path;
    EXPECT_EQ(zelfs::IsFilePath(c.path), c.isFile) << c.path;
  }
}

TEST(PathQueries, MakeDirectoryCreatesExactlyOneLevel) {
  TempDir tmp;
  tmp.WriteFile("file.txt", "keep");
  tmp.MakeDir("existing");
  tmp.WriteFile("existing/inside.txt", "keep");

  EXPECT_TRUE(zelfs::MakeDirectory(tmp / "жук"));
  EXPECT_TRUE(tmp.IsDir("жук"));
  EXPECT_TRUE(zelfs::MakeDirectory(tmp / "slash/"));  // a trailing '/' still names it
  EXPECT_TRUE(tmp.IsDir("slash"));

  const std::vector<std::string> before = tmp.Tree();
  EXPECT_FALSE(zelfs::MakeDirectory(tmp / "existing"));        // exists
  EXPECT_FALSE(zelfs::MakeDirectory(tmp / "жук/"));            // exists, with '/'
  EXPECT_FALSE(zelfs::MakeDirectory(tmp / "file.txt"));        // a file is there
  EXPECT_FALSE(zelfs::MakeDirectory(tmp / "missing/child"));   // parent missing
  EXPECT_FALSE(zelfs::MakeDirectory(tmp / "file.txt/child"));  // parent is a file
  EXPECT_FALSE(zelfs::MakeDirectory(""));
  EXPECT_EQ(tmp.Tree(), before);
  EXPECT_EQ(tmp.ReadFile("existing/inside.txt"), "keep");
}

}  // namespace
