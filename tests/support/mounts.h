// Shared by the namespace tests: mount names no other test uses, and a guard
// that unmounts its name when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "zelfs.h"

namespace zelfs_test {

/// A byte the library never writes, to see which bytes a call touched.
constexpr char kSentinel = '\x5A';

/// A mount name no other test in the program uses: stem, a number, and the
/// trailing ':'.
inline std::string UniqueName(std::string_view stem) {
  static unsigned counter = 0;
  return std::string(stem) + "-" + std::to_string(++counter) + ":";
}

/// Mounts name on sysPath (with flags, through zelFSMountPathEx, when there
/// are any) for the guard's life; unmounts it at the end, whether or not the
/// mount took effect. The mount is the last call the constructor makes, so
/// the thread's code is the mount's.
class Mounted {
 public:
  Mounted(std::string name, const std::string& sysPath, uint32_t flags = 0)
      : name_(std::move(name)) {
    if (flags == 0) {
      zelFSMountPath(name_.c_str(), sysPath.c_str());
    } else {
      zelFSMountPathEx(name_.c_str(), sysPath.c_str(), flags);
    }
  }
  ~Mounted() { zelFSUnmountPath(name_.c_str()); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  const std::string& name() const { return name_; }
  /// The virtual path rest inside this mount.
  std::string operator+(std::string_view rest) const { return name_ + std::string(rest); }

 private:
  std::string name_;
};

}  // namespace zelfs_test
