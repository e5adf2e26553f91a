// The record behind the handle family's OpenRecord.
#pragma once

#include <memory>

#include "backend/back_end_object.h"
#include "handles/dir_handle.h"
#include "zelfs.h"

/// An open file or listing. A record made from a path owns its handle; one
/// made inside a host's handle only borrowed it while it was created and
/// keeps nothing of it, so it outlives that handle.
/// Members go in reverse order of release: the object before the handle.
struct OpenRecord {
  std::unique_ptr<DirHandle> ownedDir;  // null for a record made inside a host's handle
  std::unique_ptr<zelfs::BackEndObject> object;
};
