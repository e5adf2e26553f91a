// A directory listing, entry by entry, and the find-first / find-next
// listing that is the library's only implementation.
#pragma once

#include <string>

#include "backend/back_end_object.h"
#include "platform/platform.h"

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

class DirFileEnum final : public FileEnum {
 public:
  DirFileEnum() = default;
  ~DirFileEnum() override;
  DirFileEnum(const DirFileEnum&) = delete;
  DirFileEnum& operator=(const DirFileEnum&) = delete;

  /// Sets what is listed: dirPath, the system directory (root and relative
  /// path run together), and relPath as the caller gave it.
  void Assign(std::string dirPath, std::string relPath);

  bool MoveNext() override;
  void Reset() override;
  bool GetName(char** out) override;
  bool GetFullName(char** out) override;
  bool IsDirectory() override;

 private:
  bool HasCurrent() const { return !finished_ && find_ != platform::kNoFind; }
  void CloseListing();

  std::string dirPath_;
  std::string relPath_;
  bool finished_ = false;
  platform::FindEntry current_;
  platform::FindEntry fetched_;  // the entry just fetched, before the dot check
  platform::FindHandle find_ = platform::kNoFind;
};

}  // namespace zelfs
