// How a path given to zelfsCreateFile / zelfsCreateEnum splits into a
// container directory and a path inside it.
#include "handles/container_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using zelfs_test::Backslashed;
using zelfs_test::TempDir;

struct Split {
  bool ok;
  std::string container;
  std::string inner;
  bool operator==(const Split& other) const {
    return ok == other.ok && container == other.container && inner == other.inner;
  }
};

std::ostream& operator<<(std::ostream& out, const Split& split) {
  return out << (split.ok ? "ok" : "failed") << " [" << split.container << "] [" << split.inner
             << "]";
}

Split SplitOf(const std::string& path) {
  Split split{false, "<untouched>", "<untouched>"};
  split.ok = zelfs::SplitContainerPath(path.c_str(), split.container, split.inner);
  return split;
}

TEST(SplitContainerPath, ExistingEntriesSplitAtTheirLastSlash) {
  TempDir tmp;
  tmp.MakeDir("données/жук");
  tmp.WriteFile("données/café.bin", "x");
  const std::string base = tmp.path();
  const struct {
    std::string path;
    Split split;
  } cases[] = {
      {base + "/données/café.bin", {true, base + "/données/", "café.bin"}},
      {base + "/données/жук/", {true, base + "/données/жук/", ""}},  // a directory: empty inner
      {base + "/données/жук", {true, base + "/données/", "жук"}},    // no trailing '/'
      {Backslashed(base + "/données/café.bin"), {true, base + "/données/", "café.bin"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitOf(c.path), c.split) << c.path;
  }
}

TEST(SplitContainerPath, OtherPathsSplitAtTheirLastColon) {
  TempDir tmp;
  tmp.MakeDir("données");
  const std::string dir = tmp / "données";
  const struct {
    std::string path;
    Split split;
  } cases[] = {
      {dir + ":logs/new.txt", {true, dir + ":", "logs/new.txt"}},
      {dir + ":", {true, dir + ":", ""}},
      {Backslashed(dir) + ":logs\\жук\\new.txt", {true, dir + ":", "logs/жук/new.txt"}},
      {"a:b:c/d", {true, "a:b:", "c/d"}},  // the last ':' wins
      {":inner", {true, ":", "inner"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitOf(c.path), c.split) << c.path;
  }
}

TEST(SplitContainerPath, FailsWithoutTheSeparatorItChose) {
  TempDir tmp;
  const std::string missing = tmp / "missing/new.txt";
  EXPECT_FALSE(SplitOf("").ok);
  EXPECT_FALSE(SplitOf("data-that-does-not-exist").ok);
#ifdef _WIN32
  // A missing absolute path still has its drive's ':' to split at.
  const std::string drive = missing.substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  EXPECT_EQ(SplitOf(missing), (Split{true, drive, missing.substr(2)}));
#else
  // A missing path is read as a container form, and has no ':'.
  EXPECT_FALSE(SplitOf(missing).ok);
#endif
}

}  // namespace
