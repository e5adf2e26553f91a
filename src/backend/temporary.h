// The names of the temporary files a safe save or a copy writes beside its
// target before renaming it into place: ".zelfs~" and sixteen hexadecimal
// digits, then ".tmp". One pattern, so that listings through a handle that
// may change things leave leftovers out, and every name fresh, so that a
// leftover never blocks a later save.
#pragma once

#include <string>
#include <string_view>

namespace zelfs {

constexpr std::string_view kTemporaryPrefix = ".zelfs~";
constexpr std::string_view kTemporarySuffix = ".tmp";

/// True for a name (no directory part) of the temporaries' pattern.
bool IsTemporaryName(std::string_view name) noexcept;

/// A fresh temporary name, appended to out.
void AppendTemporaryName(std::string& out);

}  // namespace zelfs
