#include "backend/std_file_stream.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "error/error.h"

namespace zelfs {

StdFileStream::~StdFileStream() {
  if (file_) platform::CloseFile(file_);
}

bool StdFileStream::Open(ZStringView path, const char* mode, platform::Matching matching) {
  file_ = platform::OpenFile(path, mode, buffer_, matching);
  Allow(mode);
  return file_ != nullptr;
}

bool StdFileStream::OpenBeneath(const platform::Anchor& anchor, const char* rel, const char* mode) {
  file_ = platform::OpenFileBeneath(anchor, rel, mode, buffer_);
  Allow(mode);
  return file_ != nullptr;
}

// "r" reads, "w" and "a" write, and '+' gives both.
void StdFileStream::Allow(const char* mode) noexcept {
  const bool update = std::strchr(mode, '+') != nullptr;
  reads_ = mode[0] == 'r' || update;
  writes_ = mode[0] != 'r' || update;
}

// C leaves a read straight after a write (or the reverse) on an update stream
// undefined, and the Windows runtime really loses data there. Positioning the
// stream where it already is, whenever the direction changes, makes both
// runtimes agree. What was written is handed over first, on its own, so that
// a loss there is seen and remembered rather than dropped inside fseek.
bool StdFileStream::Turn(Direction next) noexcept {
  if (last_ != next && last_ != Direction::kNone) {
    if (last_ == Direction::kWriting && !HandOver()) return false;
    std::fseek(file_, 0, SEEK_CUR);
  }
  last_ = next;
  return true;
}

bool StdFileStream::HandOver() noexcept {
  if (platform::FlushFile(file_) == 0) return true;
  Lose(platform::LastFailure());
  return false;
}

void StdFileStream::Lose(std::int32_t cause) noexcept {
  if (!lost_) lost_ = cause;
  SetError(cause);
}

// A short count at the end of the file is no failure, whatever an earlier
// failed write left in the stream's error indicator; a short count before
// the end is one. A stream opened only for writing reads nothing, and says
// so the same way on both runtimes.
std::int32_t StdFileStream::Read(void* buffer, std::int32_t count) noexcept {
  if (!buffer || count <= 0 || !reads_) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  if (!Turn(Direction::kReading)) return 0;
  const std::size_t wanted = static_cast<std::size_t>(count);
  const std::size_t read = std::fread(buffer, 1, wanted, file_);
  if (read < wanted && !std::feof(file_) && std::ferror(file_)) SetErrorFromLastFailure();
  return static_cast<std::int32_t>(read);
}

// A stream opened only for reading writes nothing: that write is lost, as a
// short one is, and the checked close says so.
std::int32_t StdFileStream::Write(const void* buffer, std::int32_t count) noexcept {
  if (!buffer || count <= 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  if (!writes_) {
    Lose(ZELFS_ERR_INVALID_ARGUMENT);
    return 0;
  }
  if (!Turn(Direction::kWriting)) return 0;
  const std::size_t wanted = static_cast<std::size_t>(count);
  const std::size_t written = std::fwrite(buffer, 1, wanted, file_);
  if (written < wanted) Lose(platform::LastFailure());
  return static_cast<std::int32_t>(written);
}

// The stub holds the stream as FileStream*: that is the pointer to cast back.
std::int32_t ZELFS_CALL StdFileStream::ReadUntyped(void* stream, void* buffer,
                                                   std::int32_t count) noexcept {
  if (!stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  return static_cast<StdFileStream*>(static_cast<FileStream*>(stream))
      ->StdFileStream::Read(buffer, count);
}

std::int32_t ZELFS_CALL StdFileStream::WriteUntyped(void* stream, const void* buffer,
                                                    std::int32_t count) noexcept {
  if (!stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  return static_cast<StdFileStream*>(static_cast<FileStream*>(stream))
      ->StdFileStream::Write(buffer, count);
}

std::int32_t StdFileStream::Tell() noexcept {
  // A position past 2 GiB would wrap in 32 bits; it is reported as -1.
  std::int64_t position = platform::TellFile(file_);
  if (position < 0) return Fail(platform::LastFailure(), -1);
  if (position > std::numeric_limits<std::int32_t>::max()) return Fail(ZELFS_ERR_TOO_LONG, -1);
  return static_cast<std::int32_t>(position);
}

std::int32_t StdFileStream::Seek(std::int32_t offset, std::int32_t origin) noexcept {
  // The Windows runtime treats an unknown origin as a fatal invalid
  // parameter; glibc answers -1, and so do we, without asking either.
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
    return Fail(ZELFS_ERR_INVALID_ARGUMENT, -1);
  // Only a target before the start can fail on a sound stream. glibc then
  // stays where it was; the Windows runtime has already dropped its read
  // buffer, so the stream would be left at the descriptor's position, past
  // what was read. The position is put back so that a failed seek moves
  // nothing on either.
  // A seek hands written data over: that is done first, on its own, so a
  // loss is remembered, and the seek that could not keep it fails.
  if (last_ == Direction::kWriting && !HandOver()) return -1;
  const std::int64_t before = offset < 0 ? platform::TellFile(file_) : -1;
  int result = std::fseek(file_, offset, origin);
  if (result != 0) SetErrorFromLastFailure();
  const bool moved = result == 0 || (before >= 0 && platform::SeekFileTo(file_, before) == 0);
  // A seek that went through ends a run of reads or writes: either may follow.
  if (moved) last_ = Direction::kNone;
  return result;
}

std::int32_t StdFileStream::Eof() noexcept { return std::feof(file_); }

bool StdFileStream::Resize(std::int32_t) noexcept { return Fail(ZELFS_ERR_NOT_SUPPORTED, false); }

// A flush hands written data to the system and changes nothing else. Only
// a stream whose last operation was a write has anything to hand over: the
// Windows runtime, flushing after a read, drops its read-ahead without
// moving the position back, so the next read would skip it. A failed flush
// drops what was buffered (glibc and the Windows runtime both); the loss is
// remembered, and this flush and every later one say so until the close.
bool StdFileStream::Flush() noexcept {
  if (last_ == Direction::kWriting && !HandOver()) return false;
  if (lost_) return Fail(lost_, false);
  return true;
}

bool StdFileStream::Close() noexcept {
  if (file_) {
    // Flushed on its own first: Wine's runtime does not count a flush that
    // fails inside fclose in what fclose returns.
    if (platform::FlushFile(file_) != 0) Lose(platform::LastFailure());
    const int closed = platform::CloseFile(file_);
    file_ = nullptr;
    if (closed != 0) Lose(platform::LastFailure());
    buffer_.reset();
  }
  if (lost_) return Fail(lost_, false);
  return true;
}

}  // namespace zelfs
