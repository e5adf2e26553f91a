// An open file: a byte stream with read, write, position and end-of-file
// queries. StdFileStream (std_file_stream.h) is the library's one kind.
#pragma once

#include <cstdint>

#include "backend/back_end_object.h"

namespace zelfs {

/// The operations on an open stream never throw (they work on a C stream and
/// allocate nothing), which lets the exports call them with no guard.
class FileStream : public BackEndObject {
 public:
  FileStream() : BackEndObject(Kind::kStream) {}
  /// True for the stdio stream, whose read and write a stub may call
  /// directly (StdFileStream::ReadUntyped) instead of through the vtable.
  bool stdio() const { return stdio_; }
  ~FileStream() override = default;
  /// Bytes read; 0 for a null buffer, a count of 0 or less, or a stream
  /// opened only for writing. A short count at the end sets no code.
  virtual std::int32_t Read(void* buffer, std::int32_t count) noexcept = 0;
  /// Bytes written; 0 for a null buffer or a count of 0 or less. A write that
  /// does not go through (a stream opened only for reading) is a loss.
  virtual std::int32_t Write(const void* buffer, std::int32_t count) noexcept = 0;
  /// The position, or -1 when it does not fit in 32 bits.
  virtual std::int32_t Tell() noexcept = 0;
  /// Origin 0 from the start, 1 from here, 2 from the end; 0 on success.
  virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin) noexcept = 0;
  /// Non-zero when the end-of-file indicator is set.
  virtual std::int32_t Eof() noexcept = 0;
  /// No stream here can change its size: false.
  virtual bool Resize(std::int32_t size) noexcept = 0;
  /// Hands buffered output to the system and changes nothing else (the
  /// position, what the next read gives); false (with the code) when it
  /// could not be written, now or at any earlier hand-over (a seek, a switch
  /// to reading): a loss is remembered until the close.
  virtual bool Flush() noexcept = 0;
  /// Closes the stream (the destructor then has nothing to do); false (with
  /// the code) when anything written to it was lost, then or before.
  virtual bool Close() noexcept = 0;

 protected:
  explicit FileStream(bool stdio) : BackEndObject(Kind::kStream), stdio_(stdio) {}

 private:
  bool stdio_ = false;
};

}  // namespace zelfs
