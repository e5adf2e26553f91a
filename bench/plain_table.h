// What a host might write instead of mounting: its own hash table from names
// to directories, looked up with the text before the first ':' and the rest
// appended as the library's translation appends it. Beside the library's
// resolution over many names, it shows what any table of that size costs in
// memory traffic alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace bench {

class PlainTable {
 public:
  void Add(const std::string& name, const std::string& directory) { paths_[name] = directory; }

  // directory + '/' + rest into dst (at most len bytes, zero-filled as
  // strncpy fills); the result's length, 0 when the name is not there.
  std::int32_t Translate(const char* path, char* dst, std::int32_t len) const {
    const char* colon = std::strchr(path, ':');
    if (!colon) return 0;
    auto found = paths_.find(std::string(path, static_cast<std::size_t>(colon - path) + 1));
    if (found == paths_.end()) return 0;
    const std::string& directory = found->second;
    const std::size_t rest = std::strlen(colon + 1);
    const std::size_t length = directory.size() + 1 + rest;
    const std::size_t room = static_cast<std::size_t>(len);
    std::size_t written = std::min(directory.size(), room);
    std::memcpy(dst, directory.data(), written);
    if (written < room) dst[written++] = '/';
    const std::size_t part = std::min(rest, room - written);
    std::memcpy(dst + written, colon + 1, part);
    written += part;
    if (written < room) std::memset(dst + written, 0, room - written);
    return static_cast<std::int32_t>(length);
  }

 private:
  std::unordered_map<std::string, std::string> paths_;
};

}  // namespace bench
