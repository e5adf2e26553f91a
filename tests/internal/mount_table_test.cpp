// The table's own index: names found after any mix of additions and
// removals, as it grows and gives memory back.
#include "mount/mount_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using zelfs::MountEntry;
using zelfs::MountTable;

std::string Name(int n) { return "mod" + std::to_string(n) + ":"; }

// Every name mounted is found with its own entry, and no other is found.
void ExpectHolds(const MountTable& table, const std::set<int>& mounted, int upTo) {
  for (int n = 0; n < upTo; ++n) {
    const MountEntry* entry = table.Find(Name(n));
    if (mounted.count(n)) {
      ASSERT_NE(entry, nullptr) << Name(n);
      EXPECT_EQ(entry->sysPath, "/racine/" + std::to_string(n));
    } else {
      EXPECT_EQ(entry, nullptr) << Name(n);
    }
  }
}

TEST(MountTable, FindsEveryNameThroughAdditionsAndRemovals) {
  constexpr int kNames = 3000;
  MountTable table;
  std::set<int> mounted;
  EXPECT_EQ(table.Find("mod0:"), nullptr);
  std::mt19937 random(5);
  std::vector<int> order(kNames);
  for (int n = 0; n < kNames; ++n) order[n] = n;
  std::shuffle(order.begin(), order.end(), random);
  for (int n : order) {
    table.Add(Name(n), MountEntry{"/racine/" + std::to_string(n), nullptr, 0});
    mounted.insert(n);
  }
  ExpectHolds(table, mounted, kNames + 10);
  // A second Add of a name keeps the first entry.
  table.Add(Name(7), MountEntry{"/ailleurs", nullptr, 0});
  EXPECT_EQ(table.Find(Name(7))->sysPath, "/racine/7");

  // Removals in a shuffled order, down past the point where the index
  // shrinks, checked as they go; then the names come back.
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t i = 0; i < order.size(); ++i) {
    MountEntry removed;
    ASSERT_TRUE(table.Remove(Name(order[i]), removed));
    EXPECT_EQ(removed.sysPath, "/racine/" + std::to_string(order[i]));
    EXPECT_FALSE(table.Remove(Name(order[i]), removed));
    mounted.erase(order[i]);
    if (i % 500 == 0 || mounted.size() < 20) ExpectHolds(table, mounted, kNames);
  }
  for (int n = 0; n < 100; ++n) {
    table.Add(Name(n), MountEntry{"/racine/" + std::to_string(n), nullptr, 0});
    mounted.insert(n);
  }
  ExpectHolds(table, mounted, kNames);
}

}  // namespace
