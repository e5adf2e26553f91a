#pragma once

#include <string>

namespace zelfs {

/// Splits a path given to zelfsCreateFile or zelfsCreateEnum into a container
/// directory and a path inside it. An existing entry splits at its last '/'
/// (its parent and its name); anything else at its last ':' (the container
/// form "directory:path/inside"). The container keeps the separator; inner
/// may be empty. False when the separator does not occur.
bool SplitContainerPath(const char* path, std::string& container, std::string& inner);

}  // namespace zelfs
