// A directory listing, entry by entry. DirFileEnum (dir_file_enum.h) is the
// directory back-end's kind.
#pragma once

#include "backend/back_end_object.h"

namespace zelfs {

class FileEnum : public BackEndObject {
 public:
  FileEnum() : BackEndObject(Kind::kListing) {}
  ~FileEnum() override = default;
  /// True when an entry is current.
  virtual bool MoveNext() = 0;
  /// Back to the fresh state; the next MoveNext starts again.
  virtual void Reset() = 0;
  /// A new[] copy of the current entry's name; false (out untouched) when
  /// there is none or out is null.
  virtual bool GetName(char** out) = 0;
  /// As GetName, with the relative path in front and '/' after a directory.
  virtual bool GetFullName(char** out) = 0;
  virtual bool IsDirectory() = 0;
};

/// The listing a back-end's object is, or null for a stream or null.
inline FileEnum* AsListing(BackEndObject* object) noexcept {
  return object && object->kind() == BackEndObject::Kind::kListing ? static_cast<FileEnum*>(object)
                                                                   : nullptr;
}

}  // namespace zelfs
