// The version: the project's version (ZELFS_PROJECT_VERSION, from CMake) is
// what the header says and what the loaded library answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zelfs.h"

// Hosts compare versions in #if as well: the macros are plain integers there.
#if ZELFS_VERSION != \
    ZELFS_MAKE_VERSION(ZELFS_VERSION_MAJOR, ZELFS_VERSION_MINOR, ZELFS_VERSION_PATCH)
#error "ZELFS_VERSION does not work in #if"
#endif

namespace {

std::string Decoded(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

TEST(Version, TheLoadedLibraryTheHeaderAndTheProjectAgree) {
  EXPECT_EQ(Decoded(zelfsGetVersion()), ZELFS_PROJECT_VERSION);
  EXPECT_EQ(zelfsGetVersion(), static_cast<uint32_t>(ZELFS_VERSION));
  EXPECT_STREQ(ZELFS_VERSION_STRING, ZELFS_PROJECT_VERSION);
}

TEST(Version, TheEncodingOrdersVersions) {
  EXPECT_EQ(ZELFS_MAKE_VERSION(1, 2, 3), 0x010203);
  EXPECT_GT(ZELFS_MAKE_VERSION(0, 10, 0), ZELFS_MAKE_VERSION(0, 9, 255));
  EXPECT_GT(ZELFS_MAKE_VERSION(1, 0, 0), ZELFS_MAKE_VERSION(0, 255, 255));
}

}  // namespace
