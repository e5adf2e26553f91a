// The find-first / find-next listing: the library's only kind of FileEnum.
#pragma once

#include <string>

#include "backend/anchor.h"
#include "backend/file_enum.h"
#include "platform/platform.h"

namespace zelfs {

class DirFileEnum final : public FileEnum {
 public:
  DirFileEnum() = default;
  ~DirFileEnum() override;
  DirFileEnum(const DirFileEnum&) = delete;
  DirFileEnum& operator=(const DirFileEnum&) = delete;

  /// Sets what is listed: dirPath, the system directory (root and relative
  /// path run together), and relPath as the caller gave it.
  void Assign(std::string dirPath, std::string relPath, platform::Matching matching);
  /// The same beneath a confined root: dirPath is relative to the anchor,
  /// which the listing owns.
  void AssignBeneath(AnchorPtr anchor, std::string dirPath, std::string relPath);

  /// Leaves names of the safe saves' temporaries out.
  void HideTemporaries() { hideTemporaries_ = true; }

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
  bool hideTemporaries_ = false;
  // The current entry, its name where the platform's listing holds it: a
  // fetch replaces it, and an entry is current only after a fetch that
  // found one.
  platform::FindEntry entry_;
  platform::FindHandle find_ = platform::kNoFind;
  platform::Matching matching_ = platform::Matching::kSystem;
  AnchorPtr anchor_;
};

}  // namespace zelfs
