// Shared by the tests and the API fuzzer: what every open mode promises, in
// one table. The low three bits of a mode select its entry; 6 and 7 select
// nothing, so such a mode opens nothing and creates nothing.
#pragma once

#include <cstdint>
#include <limits>

namespace zelfs_test {

struct ModeRow {
  std::int32_t mode;
  const char* text;     // the C mode it stands for
  bool createsMissing;  // a missing file is created at open
  bool truncates;       // an existing file is emptied at open
  bool reads;
  bool writes;
  bool appends;         // every write lands at the end
  bool createsParents;  // missing parent directories are made for the open
};

inline constexpr ModeRow kModeTable[] = {
    // mode, text, creates a missing file, truncates, reads, writes, appends, creates parents
    {0, "rb", false, false, true, false, false, false},  // read an existing file
    {1, "wb", true, true, false, true, false, true},     // create or truncate, write
    {2, "ab", true, false, false, true, true, true},     // create if missing, append
    {3, "rb+", false, false, true, true, false, false},  // read and write an existing file
    {4, "wb+", true, true, true, true, false, true},     // create or truncate, read and write
    {5, "ab+", true, false, true, true, true, true},     // create if missing, read and append
};

/// Modes with bits above the low three set, whose low three bits select an
/// entry: they act exactly as that entry (8 as "rb", -5 as "rb+", ...).
inline constexpr std::int32_t kMaskedModes[] = {
    8, 9, 10, 11, 12, 13, 16, -5, std::numeric_limits<std::int32_t>::min() + 4,
};

/// Modes whose low three bits are 6 or 7: no entry, nothing opened or made.
inline constexpr std::int32_t kSelectsNothing[] = {
    6, 7, 14, 15, -1, -2, 0x7FFFFFFE, std::numeric_limits<std::int32_t>::max(),
};

/// The entry a mode selects, or null for one that selects nothing.
inline const ModeRow* SelectedRow(std::int32_t mode) {
  const std::int32_t entry = mode & 7;
  return entry < 6 ? &kModeTable[entry] : nullptr;
}

}  // namespace zelfs_test
