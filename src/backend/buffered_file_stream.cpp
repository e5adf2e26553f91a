#include "backend/buffered_file_stream.h"

#include <cstring>
#include <limits>
#include <new>

#include "backend/facts.h"
#include "error/error.h"

namespace zelfs {

void* BufferedFileStream::operator new(std::size_t size) {
  return ::operator new(size + kBufferSize);
}

void BufferedFileStream::operator delete(void* memory) noexcept { ::operator delete(memory); }

// Unchecked, what is waiting is still handed to the system, but a loss is
// not reported: the thread's code is left alone.
BufferedFileStream::~BufferedFileStream() {
  if (file_ == platform::kNoFile) return;
  const std::int32_t code = platform::ThreadError();
  Drain();
  platform::CloseFileHandle(file_);
  platform::SetThreadError(code);
}

bool BufferedFileStream::Adopt(platform::FileHandle file, unsigned flags) {
  if (file == platform::kNoFile) return false;
  file_ = file;
  reads_ = (flags & platform::kOpenRead) != 0;
  writes_ = (flags & platform::kOpenWrite) != 0;
  appends_ = (flags & platform::kOpenAppend) != 0;
  if (appends_ && !reads_ && platform::kAppendTellsTheEnd) position_ = kAtEnd;
  return true;
}

bool BufferedFileStream::Open(ZStringView path, unsigned flags, platform::Matching matching) {
  return Adopt(platform::OpenFileHandle(path, flags, matching), flags);
}

bool BufferedFileStream::OpenBeneath(const platform::Anchor& anchor, const char* rel,
                                     unsigned flags) {
  return Adopt(platform::OpenFileHandleBeneath(anchor, rel, flags), flags);
}

void BufferedFileStream::RememberLoss() noexcept {
  if (!lost_) lost_ = ErrorCode();
}

bool BufferedFileStream::Drain() noexcept {
  if (direction_ != Direction::kWriting || end_ == 0) return true;
  const std::uint32_t waiting = end_;
  end_ = 0;
  // The bytes were reported written: the position moves past them whether
  // or not the system took them, and a loss is remembered until the close.
  if (platform::WriteFileAt(file_, buffer(), waiting, appends_ ? -1 : position_, pointer_) < 0) {
    RememberLoss();
    if (!appends_ && position_ != kAtEnd) position_ += waiting;
    return false;
  }
  position_ = appends_ ? kAtEnd : position_ + waiting;
  return true;
}

void BufferedFileStream::DropReadAhead() noexcept {
  if (direction_ != Direction::kReading) return;
  position_ += begin_;
  begin_ = end_ = 0;
}

std::int64_t BufferedFileStream::Position() noexcept {
  if (appends_ && direction_ == Direction::kWriting && platform::kAppendTellsTheEnd)
    position_ = kAtEnd;  // what waits goes at the end, wherever the stream stood
  if (position_ == kAtEnd) {
    // Nothing can wait to be written here (an append drained), nor be read
    // ahead (the end was not known to read from).
    const std::int64_t size = platform::FileHandleSize(file_);
    if (size < 0) return -1;
    position_ = size;
  }
  if (direction_ == Direction::kReading) return position_ + begin_;
  if (direction_ == Direction::kWriting) return position_ + end_;
  return position_;
}

// A short count at the end of the file is no failure, and sets the
// end-of-file indicator; one the system refuses sets the code.
std::int32_t BufferedFileStream::Read(void* buffer, std::int32_t count) noexcept {
  if (!buffer || count <= 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  const std::size_t wanted = static_cast<std::size_t>(count);
  if (direction_ == Direction::kReading && end_ - begin_ >= wanted) {
    std::memcpy(buffer, this->buffer() + begin_, wanted);
    begin_ += static_cast<std::uint32_t>(wanted);
    return count;
  }
  return ReadSlow(static_cast<char*>(buffer), wanted);
}

std::int32_t BufferedFileStream::ReadSlow(char* out, std::size_t wanted) noexcept {
  // A stream opened only to write gives nothing, and leaves what waits
  // where it is.
  if (!reads_) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  if (direction_ == Direction::kWriting) {
    // What was written goes first, so that the read sees it; a read that
    // could not hand it over fails, and the loss is remembered until the
    // close.
    const bool handed = Drain();
    direction_ = Direction::kNone;
    eof_ = false;
    if (!handed) return 0;
  }
  if (direction_ != Direction::kReading) {
    if (Position() < 0) return 0;
    direction_ = Direction::kReading;
    begin_ = end_ = 0;
  }
  std::size_t done = 0;
  const std::size_t held = end_ - begin_;
  if (held > 0) {
    const std::size_t take = held < wanted ? held : wanted;
    std::memcpy(out, buffer() + begin_, take);
    begin_ += static_cast<std::uint32_t>(take);
    done = take;
  }
  while (done < wanted) {
    // The buffer is empty here: its bytes are behind the position.
    position_ += end_;
    begin_ = end_ = 0;
    const std::size_t left = wanted - done;
    const bool direct = left >= kBufferSize;
    char* into = direct ? out + done : buffer();
    const std::int64_t got =
        platform::ReadFileAt(file_, into, direct ? left : kBufferSize, position_, pointer_);
    if (got < 0) break;
    if (got == 0) {
      eof_ = true;
      break;
    }
    if (direct) {
      position_ += got;
      done += static_cast<std::size_t>(got);
      continue;
    }
    end_ = static_cast<std::uint32_t>(got);
    const std::size_t take = end_ < left ? end_ : left;
    std::memcpy(out + done, buffer(), take);
    begin_ = static_cast<std::uint32_t>(take);
    done += take;
  }
  return static_cast<std::int32_t>(done);
}

// Writes are kept until the buffer is full, a read or seek needs them in
// the file, or a flush or close: a loss shows there. A write as long as the
// buffer goes to the system at once.
std::int32_t BufferedFileStream::Write(const void* buffer, std::int32_t count) noexcept {
  if (!buffer || count <= 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  if (!writes_) {
    // A stream opened for reading takes nothing: a write lost, which every
    // later flush and the checked close report.
    if (!lost_) lost_ = ZELFS_ERR_INVALID_ARGUMENT;
    return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  }
  const std::size_t given = static_cast<std::size_t>(count);
  if (direction_ != Direction::kWriting) {
    DropReadAhead();
    // Writing ends a read to the end: the indicator is clear again.
    eof_ = false;
    direction_ = Direction::kWriting;
    begin_ = end_ = 0;
  }
  if (end_ + given <= kBufferSize && given < kBufferSize) {
    std::memcpy(this->buffer() + end_, buffer, given);
    end_ += static_cast<std::uint32_t>(given);
    return count;
  }
  if (!Drain()) return 0;
  if (given >= kBufferSize) {
    if (platform::WriteFileAt(file_, buffer, given, appends_ ? -1 : position_, pointer_) < 0) {
      RememberLoss();
      return 0;
    }
    position_ = appends_ ? kAtEnd : position_ + static_cast<std::int64_t>(given);
    return count;
  }
  std::memcpy(this->buffer(), buffer, given);
  end_ = static_cast<std::uint32_t>(given);
  return count;
}

// The stub holds the stream as FileStream*: that is the pointer to cast back.
std::int32_t ZELFS_CALL BufferedFileStream::ReadUntyped(void* stream, void* buffer,
                                                        std::int32_t count) noexcept {
  if (!stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  return static_cast<BufferedFileStream*>(static_cast<FileStream*>(stream))
      ->BufferedFileStream::Read(buffer, count);
}

std::int32_t ZELFS_CALL BufferedFileStream::WriteUntyped(void* stream, const void* buffer,
                                                         std::int32_t count) noexcept {
  if (!stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  return static_cast<BufferedFileStream*>(static_cast<FileStream*>(stream))
      ->BufferedFileStream::Write(buffer, count);
}

StubEntries BufferedFileStream::stubEntries() const noexcept { return {ReadUntyped, WriteUntyped}; }

std::int32_t BufferedFileStream::Tell() noexcept {
  const std::int64_t position = Position();
  if (position < 0) return -1;
  // A position past 2 GiB would wrap in 32 bits; it is reported as -1.
  if (position > std::numeric_limits<std::int32_t>::max()) return Fail(ZELFS_ERR_TOO_LONG, -1);
  return static_cast<std::int32_t>(position);
}

// A seek hands what waits to the system first (so that one from the end
// counts it), then moves; a target before the start moves nothing more: the
// stream tells what it tells after the hand-over (an append stream, once its
// bytes reached the file, stands at the end on both platforms). A target
// inside what was read ahead keeps it.
std::int32_t BufferedFileStream::Seek(std::int32_t offset, std::int32_t origin) noexcept {
  if (origin != 0 && origin != 1 && origin != 2) return Fail(ZELFS_ERR_INVALID_ARGUMENT, -1);
  if (!Drain()) return -1;
  std::int64_t from = 0;
  if (origin == 1) {
    from = Position();
  } else if (origin == 2) {
    from = platform::FileHandleSize(file_);
  }
  if (from < 0) return -1;
  const std::int64_t target = from + offset;
  if (target < 0) {
    // The end-of-file indicator is clear, as it was when the C stream was
    // put back with a seek of its own.
    eof_ = false;
    return Fail(ZELFS_ERR_INVALID_ARGUMENT, -1);
  }
  eof_ = false;
  if (direction_ == Direction::kReading && target >= position_ && target <= position_ + end_) {
    begin_ = static_cast<std::uint32_t>(target - position_);
    return 0;
  }
  position_ = target;
  begin_ = end_ = 0;
  direction_ = Direction::kNone;
  return 0;
}

std::int32_t BufferedFileStream::Eof() noexcept { return eof_ ? 1 : 0; }

// Written bytes are handed over first (a loss there is remembered), and
// what was read ahead is given up, since the new size may have made it
// stale; the position stays.
bool BufferedFileStream::Resize(std::int32_t size) noexcept {
  if (!resizable_) return Fail(ZELFS_ERR_NOT_SUPPORTED, false);
  if (size < 0) return Fail(ZELFS_ERR_INVALID_ARGUMENT, false);
  if (!Drain()) return false;
  if (Position() < 0) return false;
  DropReadAhead();
  direction_ = Direction::kNone;
  pointer_ = -1;  // setting the end may move the file's own pointer
  if (platform::ResizeFile(file_, size) != 0) return false;
  return true;
}

// Only written bytes need handing over; what was read ahead stays.
bool BufferedFileStream::GetInfo(zelfsInfo& info) noexcept {
  if (!Drain()) return false;
  platform::FileFacts facts;
  if (!platform::StatFile(file_, facts)) return false;
  FillInfo(facts, info);
  return true;
}

// A flush hands written bytes to the system and changes nothing else: the
// position, and what a read gives next, stay. Once anything written was
// lost (in this flush, a seek, a read after writing, a write the stream
// refused), every flush is false with the code of that first loss until
// the close.
bool BufferedFileStream::Flush() noexcept {
  if (!Drain()) return false;
  if (lost_) return Fail(lost_, false);
  return true;
}

bool BufferedFileStream::Close() noexcept {
  if (file_ != platform::kNoFile) {
    Drain();
    if (platform::CloseFileHandle(file_) != 0) RememberLoss();
    file_ = platform::kNoFile;
  }
  if (lost_) return Fail(lost_, false);
  return true;
}

}  // namespace zelfs
