// A path's facts as the host reads them.
#pragma once

#include "platform/platform.h"
#include "zelfs.h"

namespace zelfs {

// Translates the platform's facts about a path into the host's struct, setting four fields and
// leaving anything else in it as it was.
inline void FillInfo(const platform::FileFacts& facts, zelfsInfo& info) noexcept {
  info.size = facts.size;
  info.modifiedNs = facts.modifiedNs;
  switch (facts.kind) {
    case platform::FileFacts::Kind::kFile:
      info.type = ZELFS_TYPE_FILE;
      break;
    case platform::FileFacts::Kind::kDirectory:
      info.type = ZELFS_TYPE_DIRECTORY;
      break;
    // Any other kind still gets a definite type.
    default:
      info.type = ZELFS_TYPE_OTHER;
      break;
  }
  info.readOnly = facts.readOnly ? 1 : 0;
}

}  // namespace zelfs
