// An open file: a byte stream with read, write, position and end-of-file
// queries. BufferedFileStream (buffered_file_stream.h) is the directory
// back-end's kind.
#pragma once

#include <cstdint>

#include "backend/back_end_object.h"
#include "zelfs.h"

namespace zelfs {

/// What a stub's read and write point at: functions of the C calling
/// convention that take the stream as an untyped pointer (the FileStream*
/// the stub holds). A null stream gives 0 with ZELFS_ERR_INVALID_ARGUMENT.
struct StubEntries {
  std::int32_t(ZELFS_CALL* read)(void* stream, void* buffer, std::int32_t count) noexcept;
  std::int32_t(ZELFS_CALL* write)(void* stream, const void* buffer, std::int32_t count) noexcept;
};

/// The operations on an open stream never throw (they work on a file of the
/// system and allocate nothing), which lets the exports call them with no
/// guard.
class FileStream : public BackEndObject {
 public:
  FileStream() : BackEndObject(Kind::kStream) {}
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
  /// Sets the file's size (the position stays) where the stream was opened
  /// for writing through a back-end that allows changes; otherwise false
  /// with ZELFS_ERR_NOT_SUPPORTED.
  virtual bool Resize(std::int32_t size) noexcept = 0;
  /// The open file's facts, everything written so far counted.
  virtual bool GetInfo(zelfsInfo& info) noexcept = 0;
  /// Hands buffered output to the system and changes nothing else (the
  /// position, what the next read gives); false (with the code) when it
  /// could not be written, now or at any earlier hand-over (a seek, a switch
  /// to reading): a loss is remembered until the close.
  virtual bool Flush() noexcept = 0;
  /// Closes the stream (the destructor then has nothing to do); false (with
  /// the code) when anything written to it was lost, then or before.
  virtual bool Close() noexcept = 0;
  /// The read and write a stub over this stream calls. These call Read and
  /// Write through the interface; a stream may give entries of its own that
  /// reach its copy in one call from the host.
  virtual StubEntries stubEntries() const noexcept;
};

/// The stream a back-end's object is, or null for a listing or null.
inline FileStream* AsStream(BackEndObject* object) noexcept {
  return object && object->kind() == BackEndObject::Kind::kStream ? static_cast<FileStream*>(object)
                                                                  : nullptr;
}

}  // namespace zelfs
