// The record behind the handle family's DirHandle.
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
