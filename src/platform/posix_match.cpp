// Windows name matching for the POSIX side's listings: the runtime's
// _findfirst patterns, "*.*" and "x.*" included.
#include <cstring>
#include <string>

#include "platform/posix_text.h"

namespace zelfs::platform {
namespace {

// The bytes of the UTF-8 character at at, never past end.
std::size_t CharLength(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(*at);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  while (length > 1 && static_cast<std::size_t>(end - at) < length) --length;
  return length;
}

// Windows name matching: '*' is any run, '?' one character; a pattern
// ending in ".*" also matches the name without that part, so "x.*" matches
// "x" and "*.*" matches every name, dotted or not. Case-sensitive, as the
// file system here is, unless ignoreCase: then one character of the pattern
// matches one of the name as Windows compares them.
bool Glob(const char* pattern, const char* patternEnd, const char* name, const char* nameEnd,
          bool ignoreCase) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (name != nameEnd) {
    if (pattern != patternEnd && *pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (pattern != patternEnd && *pattern == '?') {
      ++pattern;
      ++name;
      while (name != nameEnd && (static_cast<unsigned char>(*name) & 0xC0) == 0x80) ++name;
    } else if (pattern != patternEnd && *pattern == *name) {
      ++pattern;
      ++name;
    } else if (pattern != patternEnd && ignoreCase &&
               NamesMatchIgnoringCase({pattern, CharLength(pattern, patternEnd)},
                                      {name, CharLength(name, nameEnd)})) {
      pattern += CharLength(pattern, patternEnd);
      name += CharLength(name, nameEnd);
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (pattern != patternEnd && *pattern == '*') ++pattern;
  return pattern == patternEnd;
}

}  // namespace

bool MatchName(const std::string& pattern, const char* name, bool ignoreCase) {
  const char* nameEnd = name + std::strlen(name);
  const char* begin = pattern.data();
  const char* end = begin + pattern.size();
  if (pattern.size() >= 2 && end[-2] == '.' && end[-1] == '*' &&
      Glob(begin, end - 2, name, nameEnd, ignoreCase))
    return true;
  return Glob(begin, end, name, nameEnd, ignoreCase);
}

}  // namespace zelfs::platform
