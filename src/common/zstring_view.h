// A string_view whose text is followed by a zero, so it can go to a system
// call without a copy. It is made only from texts that carry their zero.
#pragma once

#include <string>
#include <string_view>

#include "common/small_buffer.h"

namespace zelfs {

class ZStringView : public std::string_view {
 public:
  ZStringView(const char* text) : std::string_view(text) {}
  ZStringView(const std::string& text) : std::string_view(text) {}
  template <std::size_t InlineCount>
  ZStringView(const SmallBuffer<char, InlineCount>& text) : std::string_view(text.view()) {}

  const char* c_str() const { return data(); }
};

}  // namespace zelfs
