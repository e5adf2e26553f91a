// A file opened for writing inside a safe save: its bytes go to a temporary
// beside the target, which the commit renames into place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "backend/file_stream.h"

namespace zelfs {

/// One target of a safe save: where it goes, its temporary, and how many
/// streams of the save write to the temporary now. Paths are as the seam
/// takes them for the back-end (relative to an anchor, or system paths);
/// tempSystem is the temporary's system path, by which a save dropped while
/// a stream is still open removes it at that stream's close.
struct SaveEntry {
  std::string target;
  std::string temp;
  std::string tempSystem;
  int open = 0;
  bool dropped = false;
};

/// The stream the host writes through: the temporary's stream, counted in
/// its entry while it is open.
class SaveStream final : public FileStream {
 public:
  SaveStream(std::unique_ptr<FileStream> inner, std::shared_ptr<SaveEntry> entry)
      : inner_(std::move(inner)), entry_(std::move(entry)) {
    ++entry_->open;
  }
  ~SaveStream() override { Release(); }
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;

  std::int32_t Read(void* buffer, std::int32_t count) noexcept override {
    return inner_->Read(buffer, count);
  }
  std::int32_t Write(const void* buffer, std::int32_t count) noexcept override {
    return inner_->Write(buffer, count);
  }
  std::int32_t Tell() noexcept override { return inner_->Tell(); }
  std::int32_t Seek(std::int32_t offset, std::int32_t origin) noexcept override {
    return inner_->Seek(offset, origin);
  }
  std::int32_t Eof() noexcept override { return inner_->Eof(); }
  bool Resize(std::int32_t size) noexcept override { return inner_->Resize(size); }
  bool GetInfo(zelfsInfo& info) noexcept override { return inner_->GetInfo(info); }
  bool Flush() noexcept override { return inner_->Flush(); }
  bool Close() noexcept override {
    const bool kept = inner_->Close();
    Release();
    return kept;
  }

 private:
  // The temporary is no longer written here; a dropped save's goes now.
  void Release() noexcept;

  std::unique_ptr<FileStream> inner_;
  std::shared_ptr<SaveEntry> entry_;
  bool released_ = false;
};

}  // namespace zelfs
