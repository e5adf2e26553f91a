// The process-wide table of mounted names behind the namespace exports.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "backend/file_system.h"

namespace zelfs {

/// One mounted name: the back-end made for it and the system path it was
/// mounted on (normalised; no '/' added). The back-end is destroyed before
/// the path.
struct MountEntry {
  std::string sysPath;
  std::unique_ptr<FileSystem> fs;
};

/// Mount names to entries, compared byte by byte.
using MountTable = std::map<std::string, MountEntry, std::less<>>;

/// The table, made empty on first use; an exit hook destroys it when the
/// library is unloaded.
MountTable& Mounts();

/// The text up to and including the first ':', or empty when there is none.
std::string_view MountPrefix(std::string_view path);

/// The entry mounted under exactly prefix, or null.
MountEntry* FindMount(std::string_view prefix);

}  // namespace zelfs
