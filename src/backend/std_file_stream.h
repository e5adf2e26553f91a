// The stdio stream: the library's only kind of FileStream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "backend/file_stream.h"
#include "platform/platform.h"
#include "zelfs.h"

namespace zelfs {

/// A C stdio stream.
class StdFileStream final : public FileStream {
 public:
  StdFileStream() : FileStream(true) {}
  ~StdFileStream() override;
  StdFileStream(const StdFileStream&) = delete;
  StdFileStream& operator=(const StdFileStream&) = delete;

  /// Opens path with a C mode text; false when the platform refuses.
  bool Open(ZStringView path, const char* mode, platform::Matching matching);
  /// Opens a path beneath a confined root's anchor.
  bool OpenBeneath(const platform::Anchor& anchor, const char* rel, const char* mode);

  std::int32_t Read(void* buffer, std::int32_t count) noexcept override;
  std::int32_t Write(const void* buffer, std::int32_t count) noexcept override;
  std::int32_t Tell() noexcept override;
  std::int32_t Seek(std::int32_t offset, std::int32_t origin) noexcept override;
  std::int32_t Eof() noexcept override;
  bool Resize(std::int32_t size) noexcept override;
  bool Flush() noexcept override;
  bool Close() noexcept override;

  /// Read and Write with the stream as an untyped pointer, in the C calling
  /// convention: what a stub's read and write point at for a stdio stream,
  /// one call from the host to fread. A null stream gives 0.
  static std::int32_t ZELFS_CALL ReadUntyped(void* stream, void* buffer,
                                             std::int32_t count) noexcept;
  static std::int32_t ZELFS_CALL WriteUntyped(void* stream, const void* buffer,
                                              std::int32_t count) noexcept;

 private:
  enum class Direction : unsigned char { kNone, kReading, kWriting };
  // Takes what the mode text allows: reading, writing or both.
  void Allow(const char* mode) noexcept;
  // False (with the code) when the switch had to hand written data over and
  // could not.
  bool Turn(Direction next) noexcept;
  // Hands what was written to the system; false (remembered, with the code)
  // when it could not.
  bool HandOver() noexcept;
  // Remembers that written data did not reach the system, and why.
  void Lose(std::int32_t cause) noexcept;

  std::FILE* file_ = nullptr;
  platform::StreamBuffer buffer_;  // outlives file_: released after fclose
  Direction last_ = Direction::kNone;
  bool reads_ = false;
  bool writes_ = false;
  std::int32_t lost_ = 0;  // the code of the first loss; 0 while none
};

}  // namespace zelfs
