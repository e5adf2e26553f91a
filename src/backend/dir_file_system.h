// The plain-directory back-end: the library's only FileSystem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend/file_system.h"
#include "platform/platform.h"

namespace zelfs {

/// A back-end rooted at an existing system directory. The root always ends in
/// '/'; it is UTF-8 as the conversion to UTF-16 and back gives it, so text
/// that was not well-formed holds U+FFFD where the system reads one.
class DirFileSystem final : public FileSystem {
 public:
  DirFileSystem(std::string root, platform::Matching matching)
      : root_(std::move(root)), matching_(matching) {}

  const std::string& root() const { return root_; }
  platform::Matching matching() const { return matching_; }

  std::unique_ptr<FileStream> CreateFile(std::string_view path, std::int32_t mode) override;
  std::unique_ptr<FileEnum> CreateEnum(std::string_view path) override;
  bool IsFileExist(ZStringView path, bool* exists) override;
  bool DeleteDirectory(std::string_view path) override;
  bool IsDirectoryExist(ZStringView path, bool* exists) override;
  bool DeleteFile(std::string_view path) override;
  bool RenameFile(std::string_view source, std::string_view target) override;
  bool CopyFile(std::string_view source, std::string_view target, std::int32_t flags) override;
  bool MoveFile(std::string_view source, std::string_view target, std::int32_t flags) override;
  bool BeginTrans() override;
  bool CommitTrans() override;

 private:
  const std::string root_;
  const platform::Matching matching_;
};

}  // namespace zelfs
