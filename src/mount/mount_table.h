// The process-wide table of mounted names behind the namespace exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backend/file_system.h"
#include "platform/platform.h"

namespace zelfs {

/// One mounted name: the back-end made for it and the system path it was
/// mounted on (normalised; no '/' added). The back-end is destroyed before
/// the path.
struct MountEntry {
  std::string sysPath;
  std::unique_ptr<FileSystem> fs;
  std::uint32_t flags = 0;  // the ZELFS_... flags it was mounted with
};

/// Mount names to entries, compared byte by byte. The ordered map owns the
/// entries; a hash index beside it finds one in about the same time however
/// many names are mounted (map nodes never move, so the index can point into
/// them).
class MountTable {
 public:
  /// The entry mounted under exactly name, or null.
  MountEntry* Find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : found->second;
  }
  /// Adds an entry under a name not yet mounted. All or nothing: when the
  /// index cannot take the name, the entry goes again and the throw goes on,
  /// so the name stays mountable.
  void Add(std::string name, MountEntry entry) {
    auto placed = entries_.emplace(std::move(name), std::move(entry));
    if (!placed.second) return;
    try {
      index_.emplace(placed.first->first, &placed.first->second);
    } catch (...) {
      entries_.erase(placed.first);
      throw;
    }
  }
  /// Moves the entry mounted under exactly name out of the table into
  /// removed; false when there is none.
  bool Remove(std::string_view name, MountEntry& removed) {
    auto found = entries_.find(name);
    if (found == entries_.end()) return false;
    index_.erase(found->first);
    removed = std::move(found->second);
    entries_.erase(found);
    // The index gives its buckets back once it is mostly empty, so memory
    // follows the names mounted; halving at an eighth keeps the cost of a
    // removal constant on average. Without memory to rehash it keeps them.
    if (index_.bucket_count() > 64 && index_.size() < index_.bucket_count() / 8) {
      try {
        index_.rehash(index_.size() * 2);
      } catch (...) {
      }
    }
    return true;
  }

 private:
  std::map<std::string, MountEntry, std::less<>> entries_;
  // Mount names are a few bytes long: FNV-1a hashes them in a few steps.
  struct NameHash {
    std::size_t operator()(std::string_view name) const {
      std::uint32_t hash = 2166136261u;
      for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
      return hash;
    }
  };
  std::unordered_map<std::string_view, MountEntry*, NameHash> index_;
};

/// The text up to and including the first ':', or empty when there is none.
std::string_view MountPrefix(std::string_view path);

/// Every use of the table goes through a hold on the process's lock. A
/// MountReader holds its shared side: while it lives, the entries Find gives,
/// their back-ends and their paths stay as they are, however many threads
/// read at once; a mount or unmount waits until every reader in flight is
/// gone. An export that resolves a virtual path makes one reader for the
/// whole of its work with the entry (an open on its back-end included), and
/// never two at once on one thread: the lock is not recursive.
class MountReader {
 public:
  MountReader() noexcept;
  MountReader(const MountReader&) = delete;
  MountReader& operator=(const MountReader&) = delete;

  /// The entry mounted under exactly prefix, or null.
  MountEntry* Find(std::string_view prefix) const;

 private:
  platform::SharedHold hold_;
};

/// zelFSZelToSyspath's work: "name:rest" as the mount's system path, '/' and
/// rest, copied as strncpy copies; sets the code when it gives 0.
std::int32_t Translate(const char* path, char* dst, std::int32_t len);

}  // namespace zelfs
