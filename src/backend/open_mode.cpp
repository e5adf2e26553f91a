#include "backend/open_mode.h"

#include <iterator>

#include "platform/platform.h"

namespace zelfs {
namespace {

// The modes by their low three bits. Those that read an existing file (0,
// 3) never create anything; 6 and 7 have no entry.
using platform::kOpenAppend;
using platform::kOpenCreate;
using platform::kOpenRead;
using platform::kOpenTruncate;
using platform::kOpenWrite;
constexpr OpenMode kOpenModes[] = {
    // 0: read an existing file
    {"rb", kOpenRead, true, false, false},
    // 1: create or truncate, write
    {"wb", kOpenWrite | kOpenCreate | kOpenTruncate, false, true, true},
    // 2: create if missing, append
    {"ab", kOpenWrite | kOpenCreate | kOpenAppend, false, true, true},
    // 3: read and write an existing file
    {"rb+", kOpenRead | kOpenWrite, true, true, false},
    // 4: create or truncate, read and write
    {"wb+", kOpenRead | kOpenWrite | kOpenCreate | kOpenTruncate, true, true, true},
    // 5: create if missing, read and append
    {"ab+", kOpenRead | kOpenWrite | kOpenCreate | kOpenAppend, true, true, true},
};

}  // namespace

const OpenMode* SelectOpenMode(std::int32_t mode) noexcept {
  const std::uint32_t entry = static_cast<std::uint32_t>(mode) & 7u;
  return entry < std::size(kOpenModes) ? &kOpenModes[entry] : nullptr;
}

}  // namespace zelfs
