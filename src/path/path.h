// Path text: separator normalisation, the text a path reads back as, and
// whether a path ending in '/' names a file. Nothing here knows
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

/// Replaces every backslash by '/'; nothing else changes.
void NormalizeSlashes(std::string& text);
void NormalizeSlashes(char* text, std::size_t size);

/// Copies a zero-terminated argument into out and normalises the copy.
void CopyNormalized(const char* text, NarrowPath& out);

/// The text as its UTF-16 form reads back (ill-formed bytes replaced, cut at
/// a zero byte): converted there and back (platform/utf.h), with no
/// conversion for ASCII text, which reads back as it is.
std::string ReadBack(std::string_view text);

/// True for a path ending in '/' that, without it, names an existing entry
/// that is not a directory ("a.txt/").
bool IsFileBeforeSlash(std::string_view path);

}  // namespace zelfs
