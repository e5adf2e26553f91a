// The open modes: one table (open_mode.cpp), and what each entry does. The
// low three bits of a mode select the entry; 6 and 7 select nothing.
#pragma once

#include <cstdint>

namespace zelfs {

struct OpenMode {
  const char* text;     // the C mode text it stands for
  unsigned flags;       // the platform's open bits (platform::OpenBits)
  bool reads;           // the stream can be read
  bool writes;          // the stream can be written
  bool createsParents;  // a failed first open makes the missing parents
};

/// The entry a mode selects, or null for one that selects nothing.
const OpenMode* SelectOpenMode(std::int32_t mode) noexcept;

}  // namespace zelfs
