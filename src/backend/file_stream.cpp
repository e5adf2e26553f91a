/*
 * Lets a stub reach a stream through plain C-convention functions, which restore the untyped
 * pointer and dispatch to the virtual Read or Write.
 */
#include "backend/file_stream.h"

#include "error/error.h"

namespace zelfs {
namespace {

// The void* must come from a FileStream* itself: this cast cannot adjust a derived class's
// pointer.
FileStream* Untyped(void* stream) noexcept { return static_cast<FileStream*>(stream); }

std::int32_t ZELFS_CALL ReadThrough(void* stream, void* buffer, std::int32_t count) noexcept {
  if (!stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  return Untyped(stream)->Read(buffer, count);
}

std::int32_t ZELFS_CALL WriteThrough(void* stream, const void* buffer,
                                     std::int32_t count) noexcept {
  if (!stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, 0);
  return Untyped(stream)->Write(buffer, count);
}

}  // namespace

StubEntries FileStream::stubEntries() const noexcept { return {ReadThrough, WriteThrough}; }

}  // namespace zelfs
