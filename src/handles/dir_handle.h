// The records behind the handle family's opaque types.
#pragma once

#include <memory>
#include <string>

#include "backend/file_system.h"
#include "zelfs.h"

/// An open system directory. Members go in reverse order of release: the
/// back-end is destroyed before the path.
struct DirHandle {
  std::string path;  // as opened, normalised; kept for the handle's life
  std::unique_ptr<zelfs::FileSystem> fs;
};

/// An open file or listing. A record made from a path owns its handle; one
/// made inside a host's handle only borrowed it while it was created.
struct OpenRecord {
  DirHandle* dir = nullptr;
  std::unique_ptr<zelfs::BackEndObject> object;
  bool ownsDir = false;
};
