// Arbitrary bytes as path text: separator normalisation, both conversions,
// opening a directory back-end, the container split and virtual-path
// resolution, each checked against what it must give. The fuzzer only asks
// questions of the disk (stat); it creates nothing outside its fixture.
//
// The fixture, made once in a scratch directory that also becomes the current
// directory (so relative texts meet real entries):
//   a            a file
//   café/        a directory, with café/b.txt
//   x:y          a file whose name holds the container separator
// and four mounts: "app:" on the fixture, "café:" on café/ written with a
// trailing '/' (results then have a doubled separator), "x" (no ':', so no
// path resolves to it) and "\w:" (stored, like every name, normalised).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "backend/dir_file_system.h"
#include "check.h"
#include "handles/container_path.h"
#include "mount/mount_table.h"
#include "path/path.h"
#include "zelfs.h"

namespace {

std::string scratch;                         // absolute, no trailing '/'
std::map<std::string, std::string> mounted;  // name -> sysPath as mounted

void RemoveScratch() {
  std::error_code error;
  std::filesystem::remove_all(scratch, error);
}

// Well-formed UTF-8 by the Unicode standard's table (no surrogates, no
// overlongs, nothing past U+10FFFF), written apart from the library's
// converter so the two can be compared.
bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, size = text.size();
  while (i < size) {
    unsigned lead = bytes[i];
    std::size_t need;
    unsigned low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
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
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= size) return false;
      unsigned byte = bytes[i + k];
      if (byte < low || byte > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += need + 1;
  }
  return true;
}

// UTF-16 with every unpaired surrogate replaced by U+FFFD: what a round trip
// through UTF-8 must give back.
std::u16string WithLoneSurrogatesReplaced(std::u16string_view units) {
  std::u16string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out.push_back(unit);
      out.push_back(units[++i]);
    } else if (high || low) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

std::string Normalized(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// Whether the platform sees an entry at the text, asked the way the library
// asks: the text goes through UTF-16 first, so ill-formed bytes name the
// entry with U+FFFD in their place.
bool Exists(const std::string& text) {
  std::string asked = zelfs::WideToUtf8(zelfs::Utf8ToWide(text));
  struct stat info;
  return !asked.empty() && stat(asked.c_str(), &info) == 0;
}

// Whether the text is an existing entry other than a directory followed by
// '/': asked for as a directory, which it is not, it names nothing to split.
bool FileBeforeSlash(const std::string& text) {
  if (text.empty() || text.back() != '/') return false;
  std::string stem = text;
  while (!stem.empty() && stem.back() == '/') stem.pop_back();
  std::string asked = zelfs::WideToUtf8(zelfs::Utf8ToWide(stem));
  struct stat info;
  return !asked.empty() && stat(asked.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void CheckNormalisation(const std::string& raw, const std::string& text) {
  std::string normalized = raw;
  zelfs::NormalizeSlashes(normalized);
  CHECK(normalized.size() == raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    CHECK(normalized[i] == (raw[i] == '\\' ? '/' : raw[i]));
  }
  CHECK(normalized.find('\\') == std::string::npos);
  zelfs::NarrowPath copy;
  zelfs::CopyNormalized(text.c_str(), copy);
  CHECK(copy.view() == Normalized(text));
  CHECK(copy.c_str()[copy.size()] == 0);
}

void CheckConversions(const std::string& raw, const std::string& text, std::uint8_t pick) {
  // Utf8 -> UTF-16: stops at the first zero, never yields a zero unit.
  std::u16string wide = zelfs::Utf8ToWide(raw);
  CHECK(wide == zelfs::Utf8ToWide(text));
  CHECK(wide.find(u'\0') == std::u16string::npos);
  CHECK(wide.size() <= text.size());
  // Back to UTF-8: always well formed; the same text when it was.
  std::string back = zelfs::WideToUtf8(wide);
  CHECK(IsValidUtf8(back));
  if (IsValidUtf8(text)) CHECK(back == text);
  CHECK(zelfs::Utf8ToWide(back) == wide);
  // An ASCII byte always ends a broken sequence and is never swallowed by
  // one, so a '/' put anywhere converts on its own.
  std::size_t cut = text.empty() ? 0 : pick % (text.size() + 1);
  std::string head = text.substr(0, cut), tail = text.substr(cut);
  CHECK(zelfs::Utf8ToWide(head + "/" + tail) ==
        zelfs::Utf8ToWide(head) + u"/" + zelfs::Utf8ToWide(tail));
  // Appending keeps what the buffer held, past its inline size too.
  zelfs::WidePath appended;
  appended.Append(std::u16string_view(u"Z:/"));
  zelfs::AppendWide(text, appended);
  CHECK(appended.view() == u"Z:/" + wide);
  CHECK(appended.c_str()[appended.size()] == 0);

  // The same bytes read as UTF-16 units: a round trip through UTF-8 gives
  // them back, up to the first zero and with unpaired surrogates replaced.
  std::u16string units(raw.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), raw.data(), units.size() * 2);
  std::u16string upToZero = units.substr(0, units.find(u'\0'));
  std::string narrow = zelfs::WideToUtf8(units);
  CHECK(IsValidUtf8(narrow));
  CHECK(narrow.find('\0') == std::string::npos);
  CHECK(zelfs::Utf8ToWide(narrow) == WithLoneSurrogatesReplaced(upToZero));
}

void CheckBackEnd(const std::string& text) {
  std::unique_ptr<zelfs::FileSystem> fs = zelfs::OpenDirFileSystem(text.c_str());
  // One trailing ':' is dropped before the directory test.
  std::string dir = text;
  if (!dir.empty() && dir.back() == ':') dir.pop_back();
  dir = Normalized(dir);
  bool isDir = false;
  if (!dir.empty()) {
    std::string asked = zelfs::WideToUtf8(zelfs::Utf8ToWide(dir));
    struct stat info;
    isDir = !asked.empty() && stat(asked.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  CHECK((fs != nullptr) == isDir);
  if (!fs) return;
  const std::string& root = fs->root();
  std::string expected = zelfs::WideToUtf8(zelfs::Utf8ToWide(dir));
  if (expected.empty() || expected.back() != '/') expected.push_back('/');
  CHECK(root == expected);
}

void CheckSplit(const std::string& text) {
  std::string container = "unset", inner = "unset";
  bool split = zelfs::SplitContainerPath(text.c_str(), container, inner);
  std::string normalized = Normalized(text);
  const bool exists = Exists(normalized);
  if (!exists && FileBeforeSlash(normalized)) {
    CHECK(!split);
    return;
  }
  // An existing entry splits at its last '/', anything else at its last ':'.
  char separator = exists ? '/' : ':';
  std::size_t at = normalized.rfind(separator);
  CHECK(split == (at != std::string::npos));
  if (!split) return;
  CHECK(container + inner == normalized);
  CHECK(container.size() == at + 1);
  CHECK(container.back() == separator);
  CHECK(inner.find(separator) == std::string::npos);
}

void CheckResolution(const std::string& text, std::uint8_t pick) {
  // What the text must resolve to: the mount's sysPath, '/', then the rest
  // after the first ':', exactly; nothing when the prefix is not a mount.
  std::string normalized = Normalized(text);
  std::string expected;
  std::size_t colon = normalized.find(':');
  if (colon != std::string::npos) {
    auto found = mounted.find(normalized.substr(0, colon + 1));
    if (found != mounted.end()) {
      expected = found->second + "/" + normalized.substr(colon + 1);
    }
  }
  CHECK((zelfs::MountPrefix(normalized).size() == (colon == std::string::npos ? 0 : colon + 1)));

  const std::int32_t length = static_cast<std::int32_t>(expected.size());
  CHECK(zelFSZelToSyspath(text.c_str(), nullptr, 0) == length);
  CHECK(zelFSZelToSyspath(text.c_str(), nullptr, 8) == 0);

  // Copied as strncpy copies: len bytes at most, zeros after a shorter
  // result, nothing past len; a negative len writes nothing.
  const char kGuard = '\x5A';
  std::int32_t len = static_cast<std::int32_t>(pick % (expected.size() + 3)) + 1;
  std::vector<char> buffer(static_cast<std::size_t>(len) + 16, kGuard);
  CHECK(zelFSZelToSyspath(text.c_str(), buffer.data(), len) == length);
  // An empty path is refused before anything is written.
  const std::int32_t zeroed = text.empty() ? 0 : len;
  for (std::int32_t i = 0; i < zeroed; ++i) {
    char want = i < length ? expected[static_cast<std::size_t>(i)] : '\0';
    CHECK(buffer[static_cast<std::size_t>(i)] == want);
  }
  for (std::size_t i = static_cast<std::size_t>(zeroed); i < buffer.size(); ++i) {
    CHECK(buffer[i] == kGuard);
  }
  std::vector<char> untouched(8, kGuard);
  CHECK(zelFSZelToSyspath(text.c_str(), untouched.data(), -1 - pick) == 0);
  CHECK(std::vector<char>(8, kGuard) == untouched);
}

void Mount(const std::string& name, const std::string& sysPath) {
  zelFSMountPath(name.c_str(), sysPath.c_str());
  mounted[Normalized(name)] = Normalized(sysPath);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string base = std::filesystem::temp_directory_path().string() + "/zelfs-path-fuzz-XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) std::abort();
  scratch = name.data();
  std::atexit(RemoveScratch);
  std::filesystem::create_directory(scratch + "/café");
  std::ofstream(scratch + "/a") << "a";
  std::ofstream(scratch + "/café/b.txt") << "b";
  std::ofstream(scratch + "/x:y") << "x";
  if (chdir(scratch.c_str()) != 0) std::abort();

  Mount("app:", scratch);
  Mount("café:", scratch + "/café/");
  Mount("\\w:", scratch + "\\café");
  // Stored, but a prefix always ends in ':', so nothing resolves to it.
  zelFSMountPath("x", scratch.c_str());
  // A second mount of a name leaves the first in place.
  zelFSMountPath("app:", (scratch + "/café").c_str());
  // A file or a missing directory mounts nothing.
  zelFSMountPath("a:", (scratch + "/a").c_str());
  zelFSMountPath("m:", (scratch + "/missing").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // The exports take zero-terminated text: what they see of the input.
  const std::string text = raw.substr(0, raw.find('\0'));
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;

  CheckNormalisation(raw, text);
  CheckConversions(raw, text, pick);
  CheckBackEnd(text);
  CheckSplit(text);
  CheckResolution(text, pick);
  return 0;
}
