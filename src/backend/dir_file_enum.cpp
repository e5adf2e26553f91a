#include "backend/dir_file_enum.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "backend/temporary.h"
#include "error/error.h"

namespace zelfs {
namespace {

bool IsDotEntry(const platform::FindEntry& entry) {
  return entry.name[0] == '.' && (entry.size == 1 || (entry.size == 2 && entry.name[1] == '.'));
}

// No current entry, or nowhere to put the name.
bool NoNameToGive() { return Fail(ZELFS_ERR_INVALID_ARGUMENT, false); }

char* NewCopy(const char* text, std::size_t size) {
  char* copy = new char[size + 1];
  std::memcpy(copy, text, size);
  copy[size] = 0;
  return copy;
}

}  // namespace

DirFileEnum::~DirFileEnum() { CloseListing(); }

void DirFileEnum::Assign(std::string dirPath, std::string relPath, platform::Matching matching) {
  dirPath_ = std::move(dirPath);
  relPath_ = std::move(relPath);
  matching_ = matching;
}

void DirFileEnum::AssignBeneath(AnchorPtr anchor, std::string dirPath, std::string relPath) {
  dirPath_ = std::move(dirPath);
  relPath_ = std::move(relPath);
  anchor_ = std::move(anchor);
}

void DirFileEnum::CloseListing() {
  if (find_ != platform::kNoFind) platform::FindClose(find_);
  find_ = platform::kNoFind;
}

bool DirFileEnum::MoveNext() {
  for (;;) {
    if (finished_) return false;
    bool got;
    if (find_ == platform::kNoFind) {
      // No separator is added: the directory path ends in '/' when the
      // caller wrote it so; without one, "sub" lists the parent's entries
      // whose names begin with "sub".
      std::string pattern = dirPath_ + "*.*";
      find_ = anchor_ ? platform::FindFirstBeneath(*anchor_, pattern.c_str(), entry_)
                      : platform::FindFirst(pattern.c_str(), entry_, matching_);
      got = find_ != platform::kNoFind;
    } else {
      got = platform::FindNext(find_, entry_);
    }
    // The listing stays open after its end until Reset or destruction. An
    // end is no failure; a directory that could not be read is.
    if (!got) {
      const std::int32_t cause = platform::LastFailure();
      if (find_ == platform::kNoFind && cause != ZELFS_ERR_NOT_FOUND) SetError(cause);
      finished_ = true;
      return false;
    }
    // "." and ".." are skipped, and so are the safe saves' temporaries
    // where they are hidden.
    if (IsDotEntry(entry_)) continue;
    if (hideTemporaries_ && IsTemporaryName(std::string_view(entry_.name, entry_.size))) continue;
    return true;
  }
}

void DirFileEnum::Reset() {
  CloseListing();
  entry_ = platform::FindEntry();
  finished_ = false;
}

bool DirFileEnum::GetName(char** out) {
  if (!out || !HasCurrent()) return NoNameToGive();
  *out = NewCopy(entry_.name, entry_.size);
  return true;
}

bool DirFileEnum::GetFullName(char** out) {
  if (!out || !HasCurrent()) return NoNameToGive();
  const std::string_view name(entry_.name, entry_.size);
  // A directory's full name ends in '/', ready to be listed in turn.
  bool addSlash = IsDirectory() &&
                  (name.empty() ? relPath_.empty() || relPath_.back() != '/' : name.back() != '/');
  std::size_t size = relPath_.size() + name.size() + (addSlash ? 1 : 0);
  char* full = new char[size + 1];
  std::memcpy(full, relPath_.data(), relPath_.size());
  std::memcpy(full + relPath_.size(), name.data(), name.size());
  if (addSlash) full[size - 1] = '/';
  full[size] = 0;
  *out = full;
  return true;
}

bool DirFileEnum::IsDirectory() {
  return HasCurrent() && (entry_.attributes & platform::kDirectoryAttribute) != 0;
}

}  // namespace zelfs
