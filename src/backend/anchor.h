// The owner of a confined root's anchor: a back-end holds one, and so does
// each listing it makes, which may outlive it.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zelfs {

struct AnchorCloser {
  void operator()(platform::Anchor* anchor) const noexcept { platform::CloseAnchor(anchor); }
};
using AnchorPtr = std::unique_ptr<platform::Anchor, AnchorCloser>;

}  // namespace zelfs
