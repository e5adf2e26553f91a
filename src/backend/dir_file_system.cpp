#include <iterator>

#include "backend/file_system.h"
#include "path/path.h"
#include "platform/platform.h"

namespace zelfs {
namespace {

// The C mode texts, selected by the low three bits of a mode. 6 and 7 select
// nothing.
const char16_t* const kModeTexts[] = {
    u"rb",   // 0: read an existing file
    u"wb",   // 1: create or truncate, write
    u"ab",   // 2: create if missing, append
    u"rb+",  // 3: read and write an existing file
    u"wb+",  // 4: create or truncate, read and write
    u"ab+",  // 5: create if missing, read and append
};

}  // namespace

std::unique_ptr<FileSystem> OpenDirFileSystem(const char* path) {
  if (!path || !*path) return nullptr;
  std::string_view text(path);
  // One trailing ':' is dropped, so "C:/data:" (a container) names C:/data.
  if (text.back() == ':') text.remove_suffix(1);
  std::string normalized(text);
  NormalizeSlashes(normalized);
  if (!IsDirectoryPath(normalized)) return nullptr;
  std::u16string root = Utf8ToWide(normalized);
  if (root.empty() || root.back() != u'/') root.push_back(u'/');
  return std::make_unique<DirFileSystem>(std::move(root));
}

std::unique_ptr<FileStream> OpenBackEndFile(FileSystem* fs, const char* path, std::int32_t mode) {
  if (!fs || !path || !*path) return nullptr;
  NarrowPath copy;
  CopyNormalized(path, copy);
  return fs->CreateFile(copy.view(), mode);
}

std::unique_ptr<FileEnum> OpenBackEndEnum(FileSystem* fs, const char* path) {
  if (!fs || !path) return nullptr;
  NarrowPath copy;
  CopyNormalized(path, copy);
  return fs->CreateEnum(copy.view());
}

std::unique_ptr<FileStream> DirFileSystem::CreateFile(std::string_view path, std::int32_t mode) {
  std::uint32_t entry = static_cast<std::uint32_t>(mode) & 7u;
  if (entry >= std::size(kModeTexts)) return nullptr;
  const char16_t* modeText = kModeTexts[entry];

  // The root ends in '/', so the relative path follows it directly.
  WidePath full;
  full.Append(root_);
  std::size_t relStart = full.size();
  AppendWide(path, full);

  auto stream = std::make_unique<StdFileStream>();
  if (stream->Open(full.c_str(), modeText)) return stream;
  // Reading never creates anything.
  if (mode == 0 || mode == 3) return nullptr;

  // Create the missing parents one '/' at a time; what each attempt answers
  // does not matter, only whether the second open succeeds. Nothing made here
  // is removed again.
  for (std::size_t i = relStart; i < full.size(); ++i) {
    if (full.data()[i] != u'/') continue;
    char16_t saved = full.data()[i + 1];
    full.data()[i + 1] = 0;
    platform::CreateDirectory(full.c_str());
    full.data()[i + 1] = saved;
  }
  if (stream->Open(full.c_str(), modeText)) return stream;
  return nullptr;
}

std::unique_ptr<FileEnum> DirFileSystem::CreateEnum(std::string_view path) {
  std::string full;
  AppendNarrow(root_, full);
  full.append(path);
  if (!IsDirectoryPath(full)) return nullptr;
  auto listing = std::make_unique<DirFileEnum>();
  listing->Assign(std::move(full), std::string(path));
  return listing;
}

// The existence questions take the path as a system path: unlike opening
// and listing, they are not joined to the root.
bool DirFileSystem::IsFileExist(std::string_view path, bool* exists) {
  *exists = IsFilePath(path);
  return true;
}

bool DirFileSystem::IsDirectoryExist(std::string_view path, bool* exists) {
  *exists = IsDirectoryPath(path);
  return true;
}

// A plain directory changes nothing and has no transactions.
bool DirFileSystem::DeleteDirectory(std::string_view) { return false; }
bool DirFileSystem::DeleteFile(std::string_view) { return false; }
bool DirFileSystem::RenameFile(std::string_view, std::string_view) { return false; }
bool DirFileSystem::CopyFile(std::string_view, std::string_view, std::int32_t) { return false; }
bool DirFileSystem::MoveFile(std::string_view, std::string_view, std::int32_t) { return false; }
bool DirFileSystem::BeginTrans() { return false; }
bool DirFileSystem::CommitTrans() { return false; }

}  // namespace zelfs
