// What the POSIX side of the seam shares between its files: the table of
// errno values (posix_errors.cpp), UTF-8 text checks and repair
// (posix_utf.cpp) and Windows name matching (posix_match.cpp). Nothing above
// the seam includes it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/small_buffer.h"
#include "platform/platform.h"

namespace zelfs::platform {

/// The library's code for an errno value: the POSIX side's one table.
std::int32_t CodeOfErrno(int error) noexcept;

/// How a POSIX seam function fails after a system call did: records the
/// code of the errno the call left and gives result, in one step
/// (`return FailWithErrno(kNoFile);`). Inside the POSIX files errno carries
/// a failure between helpers; a seam function records it as it returns.
template <typename Result>
Result FailWithErrno(Result result) noexcept {
  SetThreadError(CodeOfErrno(errno));
  return result;
}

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

/// True when two names are equal as Windows compares names: each UTF-16
/// unit mapped to the uppercase Windows' own table gives it.
bool NamesMatchIgnoringCase(std::string_view a, std::string_view b);

/// What ResolveCase found: every level as written, some level in another
/// case, or a directory it could not scan (errno set; out is then partial).
enum class CaseResolution { kAsWritten, kChanged, kFailed };

/// The path with each level that does not exist as written replaced by the
/// entry of its directory that matches it without regard to case (the exact
/// name if present, else the first in byte order); from the first level
/// with no match at all, the rest as written. Appended to out. A level that
/// exists as written costs one lstat; a missing one, a scan of its
/// directory. A directory that exists but cannot be scanned (no memory, no
/// descriptor, no right to list it) fails the whole resolution: "no such
/// name" would be a guess.
CaseResolution ResolveCase(const char* path, SmallBuffer<char, 256>& out);

/// Windows name matching of one name against a pattern's name part: '*' is
/// any run, '?' one character; a pattern ending in ".*" also matches the
/// name without that part, so "x.*" matches "x" and "*.*" every name.
/// Case-sensitive, as the file system here is, unless ignoreCase.
bool MatchName(const std::string& pattern, const char* name, bool ignoreCase);

}  // namespace zelfs::platform
