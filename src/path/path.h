// Path text: separator normalisation, UTF-8/UTF-16 conversion, and whether a
// path ending in '/' names a file. Nothing here knows
// about mounts, handles or back-ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/small_buffer.h"
#include "common/zstring_view.h"
#include "platform/platform.h"

namespace zelfs {

/// A narrow (UTF-8) path on its way through one call.
using NarrowPath = SmallBuffer<char, 256>;
/// A wide (UTF-16) text made by the conversions below.
using WidePath = SmallBuffer<char16_t, 256>;

/// Replaces every backslash by '/'; nothing else changes.
void NormalizeSlashes(std::string& text);
void NormalizeSlashes(char* text, std::size_t size);

/// Copies a zero-terminated argument into out and normalises the copy.
void CopyNormalized(const char* text, NarrowPath& out);

/// UTF-8 to UTF-16; never fails (ill-formed input becomes U+FFFD). The
/// result stops at the first zero unit.
std::u16string Utf8ToWide(std::string_view text);
/// UTF-16 to UTF-8; never fails (a lone surrogate becomes U+FFFD). The result
/// stops at the first zero byte.
std::string WideToUtf8(std::u16string_view text);

/// The text as its UTF-16 form reads back (ill-formed bytes replaced):
/// WideToUtf8 (Utf8ToWide (text)), with no conversion for ASCII text, which
/// reads back as it is.
std::string ReadBack(std::string_view text);

/// Utf8ToWide appended to out.
void AppendWide(std::string_view text, WidePath& out);
/// WideToUtf8 appended to out.
void AppendNarrow(std::u16string_view text, std::string& out);

/// True for a path ending in '/' that, without it, names an existing entry
/// that is not a directory ("a.txt/").
bool IsFileBeforeSlash(std::string_view path);

}  // namespace zelfs
