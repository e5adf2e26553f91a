// zelfs.hpp under C++20: a Listing is an input range, so the ranges
// algorithms and views take it as they take a std::filesystem listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ranges>
#include <string>
#include <system_error>
#include <vector>

#include "zelfs.hpp"

#if !defined(__cpp_lib_ranges)
#error "this test needs the standard library's ranges"
#endif

namespace {

// Checks at compile time that a listing's iterator meets the range concepts, then walks one real
// directory through a counting algorithm, a filter view and a copy. The three walks share one
// Listing, so each must start afresh for the later counts to hold.
static_assert(std::input_iterator<zelfs::Listing::iterator>);
static_assert(std::sentinel_for<zelfs::Listing::iterator, zelfs::Listing::iterator>);
static_assert(std::ranges::input_range<zelfs::Listing>);
static_assert(std::same_as<std::ranges::range_value_t<zelfs::Listing>, zelfs::Entry>);

// A fresh directory of ASCII names (the C++20 test keeps to std::filesystem).
class Scratch {
 public:
  Scratch() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() / ("zelfs-ranges-" + std::to_string(stamp));
    // Makes root_ along with "sub"; an ofstream creates no directories, and its failed open would
    // pass silently here.
    std::filesystem::create_directories(root_ / "sub");
    for (const char* name : {"c.txt", "a.txt", "b.dat", "sub/d.txt"})
      std::ofstream(root_ / name) << name;
  }
  ~Scratch() {
    // With an error code, remove_all reports a failed removal without throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

TEST(Ranges, AListingIsAnInputRange) {
  // Declared first, so destroyed last: the listing and dir go before the tree is removed.
  Scratch scratch;
  auto dir = zelfs::Dir::Open(scratch.root());
  ASSERT_TRUE(dir) << zelfs::ErrorText(dir.error());
  zelfs::Listing listing = *dir->List();

  // Only "sub" counts; the walk does not descend, so d.txt never appears below.
  EXPECT_EQ(std::ranges::count_if(listing, &zelfs::Entry::isDirectory), 1);

  std::vector<std::string> texts;
  for (const zelfs::Entry& entry :
       listing | std::views::filter([](const zelfs::Entry& e) { return e.name.ends_with(".txt"); }))
    texts.push_back(entry.fullName);
  std::ranges::sort(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"a.txt", "c.txt"}));

  std::vector<zelfs::Entry> all;
  std::ranges::copy(listing, std::back_inserter(all));
  // Sorted by name: a.txt, b.dat, c.txt, sub.
  std::ranges::sort(all, {}, &zelfs::Entry::name);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all.front().name, "a.txt");
  EXPECT_EQ(all.back().fullName, "sub/");
  EXPECT_EQ(listing.error(), ZELFS_OK);
}

}  // namespace
