// The fixture both benchmark programs work on (zelfs_bench natively,
// zelfs_bench_win under Wine): sizes, names and counts in one place, so the
// two tables measure the same work. Paths are UTF-8 with '/', relative to the
// fixture's root.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

constexpr std::size_t kSmallSize = 4096;     // opened, read whole and closed
constexpr std::size_t kBigSize = 64u << 20;  // read from open to close
constexpr std::size_t kChunk = 64u << 10;    // the large read
constexpr std::size_t kTiny = 16;            // the small read

constexpr const char* kSmallRel = "données/café.bin";
constexpr const char* kBigRel = "données/énorme.bin";
constexpr const char* kStubSmall = "app:données/café.bin";
constexpr const char* kStubBig = "app:données/énorme.bin";

// The listed directory: files and directories, names outside ASCII.
constexpr const char* kListRel = "liste-жук/";
constexpr int kListFiles = 9000;
constexpr int kListDirs = 1000;
constexpr int kListEntries = kListFiles + kListDirs;
constexpr const char* kListFileName = "fichier-é-%05d.txt";
constexpr const char* kListDirName = "dossier-жук-%04d";

// The miss tree for case-insensitive opens: three levels under kMissRel,
// each directory holding kMissEntries names kMissName (the one numbered
// kMissTarget is the next level; in the last, the file, kSmallSize bytes;
// the others are empty files). The path asked for, kMissPath, has every
// level in the other case, so no level is found as written.
constexpr const char* kMissRel = "casse/";
constexpr int kMissLevels = 3;
constexpr int kMissEntries = 1000;
constexpr int kMissTarget = 500;
constexpr const char* kMissName = "niveau-%04d";
constexpr const char* kMissPath = "NIVEAU-0500/NIVEAU-0500/NIVEAU-0500";

// Translation: "app:" plus mounts - 1 others named kMountName (1 to 99,999),
// all on the directory of kSmallRel. The spread case resolves a different
// name at every call, over kSpreadMounts mounts, in a shuffled order.
constexpr const char* kMountName = "mod%05d:";
constexpr int kSpreadMounts = 100000;
constexpr const char* kSpreadRest = "café.bin";
constexpr std::size_t kSpreadSlot = 32;  // bytes per path, its terminator included

// open_long: a 4 KiB file at the end of a path of kLongUnits UTF-16 units
// from the drive's root, as a deep save tree or a long user folder makes
// one: far past Windows' MAX_PATH, where the library gives the path in the
// \\?\ form. The path below the root is ASCII: levels of 99 characters, then
// the file's name.
constexpr std::size_t kLongUnits = 1000;

/// The path below a root of rootUnits units that makes kLongUnits in all.
inline std::string LongRel(std::size_t rootUnits) {
  std::string rel;
  while (rootUnits + rel.size() + 100 + 20 < kLongUnits) rel += std::string(99, 'l') + "/";
  return rel + std::string(kLongUnits - rootUnits - rel.size() - 4, 'f') + ".bin";
}

}  // namespace bench
