// Shared by the tests: a fresh temporary directory per test, and small file
// helpers that work with UTF-8 names on every platform.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelfs_test {

inline std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::u8path(utf8.begin(), utf8.end());
}

inline std::string Utf8(const std::filesystem::path& path) {
  std::string text = path.generic_u8string();
  return text;
}

/// A new empty directory, removed with everything in it at the end of the
/// test. path() is UTF-8 with '/' separators and no trailing '/'.
class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      std::filesystem::path candidate =
          base / ("zelfs-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        root_ = candidate;
        break;
      }
    }
    path_ = Utf8(root_);
    while (!path_.empty() && path_.back() == '/') path_.pop_back();
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The UTF-8 path of rel inside the directory.
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  void MakeDir(std::string_view rel) const {
    std::filesystem::create_directories(FsPath(*this / rel));
  }
  void WriteFile(std::string_view rel, std::string_view contents) const {
    std::ofstream out(FsPath(*this / rel), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  std::string ReadFile(std::string_view rel) const {
    std::ifstream in(FsPath(*this / rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view rel) const {
    std::error_code error;
    return std::filesystem::exists(FsPath(*this / rel), error);
  }
  bool IsDir(std::string_view rel) const {
    std::error_code error;
    return std::filesystem::is_directory(FsPath(*this / rel), error);
  }
  /// Every entry below the directory with its bytes; a directory's are "/".
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string rel = Utf8(entry.path().lexically_relative(root_));
      entries[rel] = entry.is_directory() ? "/" : ReadFile(rel);
    }
    return entries;
  }
  /// Every entry below the directory, relative, '/'-separated, sorted.
  std::vector<std::string> Tree() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      entries.push_back(Utf8(entry.path().lexically_relative(root_)));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

 private:
  std::filesystem::path root_;
  std::string path_;
};

inline std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

/// Makes dir the process's current directory for the guard's life, then
/// puts the previous one back.
class CurrentDirGuard {
 public:
  explicit CurrentDirGuard(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(FsPath(dir));
  }
  ~CurrentDirGuard() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

 private:
  std::filesystem::path previous_;
};

/// The text with every '/' turned into a backslash.
inline std::string Backslashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace zelfs_test
