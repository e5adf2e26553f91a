// The process-wide table of mounted names behind the namespace exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  using Entries = std::map<std::string, MountEntry, std::less<>>;
  using Node = Entries::value_type;

 public:
  /// The entry mounted under exactly name, or null.
  MountEntry* Find(std::string_view name) const { return Find(name, Hash(name)); }
  /// The same, given Hash(name).
  MountEntry* Find(std::string_view name, std::uint32_t hash) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(hash);; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (!slot.node) return nullptr;
      if (slot.hash == hash && Same(slot.node->first, name)) return &slot.node->second;
    }
  }
  // Mount names are a few bytes long: FNV-1a hashes them in a few steps,
  // one byte at a time, so a caller scanning a path can hash as it goes.
  static constexpr std::uint32_t kHashStart = 2166136261u;
  static std::uint32_t HashStep(std::uint32_t hash, unsigned char c) {
    return (hash ^ c) * 16777619u;
  }
  static std::uint32_t Hash(std::string_view name) {
    std::uint32_t hash = kHashStart;
    for (unsigned char c : name) hash = HashStep(hash, c);
    return hash;
  }
  /// Adds an entry under a name not yet mounted. All or nothing: the index
  /// makes room first, so once the map holds the entry nothing can fail, and
  /// a throw before that leaves the table as it was.
  void Add(std::string name, MountEntry entry) {
    if (2 * (count_ + 1) > slots_.size()) Rebuild(slots_.empty() ? 16 : 2 * slots_.size());
    auto placed = entries_.emplace(std::move(name), std::move(entry));
    if (!placed.second) return;
    Place(&*placed.first, Hash(placed.first->first));
    ++count_;
  }
  /// Moves the entry mounted under exactly name out of the table into
  /// removed; false when there is none.
  bool Remove(std::string_view name, MountEntry& removed) {
    auto found = entries_.find(name);
    if (found == entries_.end()) return false;
    Unplace(found->first);
    --count_;
    removed = std::move(found->second);
    entries_.erase(found);
    // The index gives its slots back once it is mostly empty, so memory
    // follows the names mounted; halving at an eighth keeps the cost of a
    // removal constant on average. Without memory to rebuild it keeps them.
    if (slots_.size() > 64 && count_ < slots_.size() / 8) {
      try {
        Rebuild(slots_.size() / 2);
      } catch (...) {
      }
    }
    return true;
  }

 private:
  // Open addressing with linear probing over a power-of-two array, at most
  // half full: a lookup hashes the name, multiplies and shifts (no division)
  // and compares the name of the first slot or two.
  struct Slot {
    Node* node = nullptr;  // null: free
    std::uint32_t hash = 0;
  };
  // Names this short compare faster in a loop than through a call.
  static bool Same(const std::string& stored, std::string_view name) {
    if (stored.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (stored[i] != name[i]) return false;
    return true;
  }
  std::size_t Mask() const { return slots_.size() - 1; }
  // The first slot a hash probes: its top bits, mixed by a multiplication.
  std::size_t Home(std::uint32_t hash) const {
    return static_cast<std::size_t>((hash * 2654435769u) >> shift_);
  }
  void Place(Node* node, std::uint32_t hash) {
    std::size_t i = Home(hash);
    while (slots_[i].node) i = (i + 1) & Mask();
    slots_[i] = Slot{node, hash};
  }
  // Frees the name's slot and moves back the later slots of its run that
  // would otherwise no longer be found.
  void Unplace(std::string_view name) {
    const std::uint32_t hash = Hash(name);
    std::size_t hole = Home(hash);
    while (slots_[hole].node->first != name) hole = (hole + 1) & Mask();
    for (std::size_t next = (hole + 1) & Mask(); slots_[next].node; next = (next + 1) & Mask()) {
      // The slot stays unless its home lies outside (hole, next], cyclically.
      const std::size_t home = Home(slots_[next].hash);
      const bool stays = hole < next ? hole < home && home <= next : hole < home || home <= next;
      if (stays) continue;
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = Slot{};
  }
  void Rebuild(std::size_t size) {
    std::vector<Slot> slots(size);  // may throw: nothing has changed yet
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < size) ++bits;
    slots_.swap(slots);
    shift_ = 32 - bits;
    for (const Slot& slot : slots)
      if (slot.node) Place(slot.node, slot.hash);
  }

  Entries entries_;
  std::vector<Slot> slots_;  // empty, or a power of two of them
  unsigned shift_ = 32;
  std::size_t count_ = 0;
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
  /// The same, given MountTable::Hash(prefix).
  MountEntry* Find(std::string_view prefix, std::uint32_t hash) const;

 private:
  platform::SharedHold hold_;
};

/// zelFSZelToSyspath's work: "name:rest" as the mount's system path, '/' and
/// rest, copied as strncpy copies; sets the code when it gives 0.
std::int32_t Translate(const char* path, char* dst, std::int32_t len);

}  // namespace zelfs
