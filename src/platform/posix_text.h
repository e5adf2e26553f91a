// What the POSIX side of the seam shares between its files: UTF-8 text
// checks and repair (posix_utf.cpp) and Windows name matching
// (posix_match.cpp). Nothing above the seam includes it.
#pragma once

#include <string>
#include <string_view>

#include "common/small_buffer.h"

namespace zelfs::platform {

/// True when text is well-formed UTF-8 (the Unicode standard's ranges).
/// ASCII goes eight bytes at a time.
bool IsWellFormedUtf8(std::string_view text) noexcept;

/// True for a name of ASCII bytes with no backslash: most names, tested
/// eight bytes at a time.
bool IsPlainName(std::string_view name) noexcept;

/// Text that is not well-formed UTF-8, as Windows reads it: each maximal
/// ill-formed subsequence replaced by U+FFFD's three bytes (the same text
/// the library's round trip through UTF-16 gives). Appended to out.
void RepairUtf8(std::string_view text, SmallBuffer<char, 256>& out);

/// Windows name matching of one name against a pattern's name part: '*' is
/// any run, '?' one character; a pattern ending in ".*" also matches the
/// name without that part, so "x.*" matches "x" and "*.*" every name.
/// Case-sensitive, as the file system here is.
bool MatchName(const std::string& pattern, const char* name);

}  // namespace zelfs::platform
