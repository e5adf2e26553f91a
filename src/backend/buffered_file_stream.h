// The library's stream: a file of the system with a buffer of its own, kept
// in the same allocation as the stream, and no lock (a record is used by one
// thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/file_stream.h"
#include "platform/platform.h"
#include "zelfs.h"

namespace zelfs {

/// A buffered stream over a descriptor (POSIX) or a file handle (Windows).
/// Reads and writes go at the stream's own position, so turning from one
/// direction to the other, flushing and seeking never disturb each other.
class BufferedFileStream final : public FileStream {
 public:
  /// Bytes held for reading ahead or for writing later; a read or write at
  /// least this long goes to the system directly.
  static constexpr std::size_t kBufferSize = 4096;

  BufferedFileStream() = default;
  ~BufferedFileStream() override;
  BufferedFileStream(const BufferedFileStream&) = delete;
  BufferedFileStream& operator=(const BufferedFileStream&) = delete;

  // The buffer follows the stream in one allocation.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;

  /// Opens path with the platform's open bits; false (code recorded) when the
  /// platform refuses. A stream opens once.
  bool Open(ZStringView path, unsigned flags, platform::Matching matching);
  /// Opens a path beneath a confined root's anchor.
  bool OpenBeneath(const platform::Anchor& anchor, const char* rel, unsigned flags);

  std::int32_t Read(void* buffer, std::int32_t count) noexcept override;
  std::int32_t Write(const void* buffer, std::int32_t count) noexcept override;
  std::int32_t Tell() noexcept override;
  std::int32_t Seek(std::int32_t offset, std::int32_t origin) noexcept override;
  std::int32_t Eof() noexcept override;
  bool Resize(std::int32_t size) noexcept override;
  bool GetInfo(zelfsInfo& info) noexcept override;
  /// Lets Resize change the file (a writing stream of a back-end that
  /// allows changes).
  void AllowResize() noexcept { resizable_ = true; }
  bool Flush() noexcept override;
  bool Close() noexcept override;

  /// ReadUntyped and WriteUntyped: one call from the host into the copy.
  StubEntries stubEntries() const noexcept override;

 private:
  // Read and Write with the stream as an untyped pointer, in the C calling
  // convention. A null stream gives 0.
  static std::int32_t ZELFS_CALL ReadUntyped(void* stream, void* buffer,
                                             std::int32_t count) noexcept;
  static std::int32_t ZELFS_CALL WriteUntyped(void* stream, const void* buffer,
                                              std::int32_t count) noexcept;
  // What the buffer holds: nothing, bytes read ahead, or bytes to write.
  enum class Direction : unsigned char { kNone, kReading, kWriting };
  // position_ after an append: the file's end, asked for when needed.
  static constexpr std::int64_t kAtEnd = -1;

  bool Adopt(platform::FileHandle file, unsigned flags);
  char* buffer() noexcept { return reinterpret_cast<char*>(this + 1); }
  // The position the host sees; -1 (code recorded) when the file's end cannot
  // be found.
  std::int64_t Position() noexcept;
  // Hands the bytes waiting to be written to the system and empties the
  // buffer, either way; false when they were lost (remembered, code recorded).
  bool Drain() noexcept;
  // Gives up what was read ahead: the position stays where the host is.
  void DropReadAhead() noexcept;
  // Remembers that written data did not reach the system, and why.
  void RememberLoss() noexcept;
  std::int32_t ReadSlow(char* out, std::size_t wanted) noexcept;

  platform::FileHandle file_ = platform::kNoFile;
  // Where the buffer starts in the file: reading, the byte at begin_ is at
  // position_ + begin_; writing, the bytes waiting go at position_.
  std::int64_t position_ = 0;
  std::int64_t pointer_ = 0;  // where reads and writes left the file's own pointer
  std::uint32_t begin_ = 0;   // reading: the next byte to hand out
  std::uint32_t end_ = 0;     // reading: the bytes held; writing: the bytes waiting
  Direction direction_ = Direction::kNone;
  bool reads_ = false;
  bool writes_ = false;
  bool appends_ = false;
  bool eof_ = false;
  bool resizable_ = false;
  std::int32_t lost_ = 0;  // the code of the first loss; 0 while none
};

}  // namespace zelfs
