// The header's own allocations (the std::string copies of names and paths)
// failing: the call gives ZELFS_ERR_OUT_OF_MEMORY and throws nothing. The
// host's operator new below fails its Nth allocation, for N = 1, 2, ... until
// the call needs fewer. Natively the library's allocations go through it too
// and fail with the same code; the Windows DLL keeps its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.hpp"

namespace {

// Which allocation fails once armed; 0 or less: none.
std::atomic<long> countdown{0};
std::atomic<bool> failed{false};

void* Allocate(std::size_t size) {
  if (countdown.load() > 0 && countdown.fetch_sub(1) == 1) {
    failed = true;
    throw std::bad_alloc();
  }
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using zelfs_test::TempDir;

// Arms the Nth allocation to fail; Disarm() says whether one did.
void Arm(long n) {
  failed = false;
  countdown = n;
}
bool Disarm() {
  countdown = 0;
  return failed.exchange(false);
}

// Names longer than any string keeps inline, so each copy allocates.
constexpr char kLong[] = "un-nom-de-fichier-assez-long-café.txt";
constexpr char kLongDir[] = "un-répertoire-au-nom-assez-long";

TEST(HeaderAllocation, AFailedCopyIsTheOutOfMemoryCode) {
  TempDir tmp;
  tmp.WriteFile(kLong, "x");
  tmp.MakeDir(kLongDir);
  const std::string mount = zelfs_test::UniqueName("mémoire-épuisée-pour-le-test");
  ASSERT_TRUE(zelfs::Mount(mount, tmp.path()));
  const std::string virtualPath = mount + kLongDir + "/" + kLong;
  const std::string expectedPath = tmp.path() + "/" + kLongDir + "/" + kLong;
  auto dir = zelfs::Dir::Open(tmp.path());
  ASSERT_TRUE(dir);
  const std::vector<std::string> names = {kLong, kLongDir};

  long failures = 0;  // runs that met a failed allocation: without one this test shows nothing
  bool translated = false;
  for (long n = 1; !translated && n < 100; ++n) {
    Arm(n);
    auto path = zelfs::ToSystemPath(virtualPath);
    const bool hit = Disarm();
    if (hit) {
      ++failures;
      ASSERT_FALSE(path) << "allocation " << n;
      EXPECT_EQ(path.error(), ZELFS_ERR_OUT_OF_MEMORY) << "allocation " << n;
    } else {
      ASSERT_TRUE(path) << zelfs::ErrorText(path.error());
      EXPECT_EQ(*path, expectedPath);
      translated = true;
    }
  }
  EXPECT_TRUE(translated);
  EXPECT_GT(failures, 0);

  // A walk that meets a failed copy ends there, and the listing says why.
  failures = 0;
  bool walked = false;
  for (long n = 1; !walked && n < 100; ++n) {
    auto listing = dir->List();
    ASSERT_TRUE(listing);
    std::vector<bool> seen(names.size(), false);
    Arm(n);
    for (const zelfs::Entry& entry : *listing) {
      const auto at = std::find(names.begin(), names.end(), entry.name);
      if (at != names.end()) seen[static_cast<std::size_t>(at - names.begin())] = true;
    }
    const bool hit = Disarm();
    if (hit) {
      ++failures;
      EXPECT_EQ(listing->error(), ZELFS_ERR_OUT_OF_MEMORY) << "allocation " << n;
    } else {
      EXPECT_EQ(listing->error(), ZELFS_OK);
      EXPECT_EQ(seen, std::vector<bool>(names.size(), true));
      walked = true;
    }
  }
  EXPECT_TRUE(walked);
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(zelfs::Unmount(mount));
}

}  // namespace
