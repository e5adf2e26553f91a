// The calling thread's error code, and the barrier every export stands
// behind: no exception leaves the library, and a failure says why.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "platform/platform.h"
#include "zelfs.h"

namespace zelfs {

/// Sets the code zelfsGetLastError gives. Only a call that fails sets it.
inline void SetError(std::int32_t code) noexcept { platform::SetThreadError(code); }

/// The thread's code: after a seam call fails, the code it recorded, which
/// stays until another failure records one.
inline std::int32_t ErrorCode() noexcept { return platform::ThreadError(); }

/// Sets code and gives failure: `return Fail(ZELFS_ERR_NOT_FOUND, nullptr);`.
/// The seam fails the same way.
using platform::Fail;

/// Puts the thread's code back, at the end of its scope, as it was when it
/// was made: around a question whose failure is an answer (is the path
/// there?) or a clean-up that may fail, in a call that goes on to succeed or
/// already has its code. Never let one live across a Fail whose code must
/// stay.
class KeepError {
 public:
  KeepError() noexcept : code_(ErrorCode()) {}
  ~KeepError() { SetError(code_); }
  KeepError(const KeepError&) = delete;
  KeepError& operator=(const KeepError&) = delete;

 private:
  std::int32_t code_;
};

/// Runs an export's body. A throw (memory exhaustion, or a length the
/// standard library refuses) becomes the export's failure result with its
/// code; the body's objects are owned by RAII, so nothing is left half made.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetError(ZELFS_ERR_OUT_OF_MEMORY);
  } catch (const std::length_error&) {
    SetError(ZELFS_ERR_TOO_LONG);
  } catch (...) {
    SetError(ZELFS_ERR_IO);
  }
  return failure;
}

/// The same for an export that returns nothing.
template <typename Body>
void Guarded(Body&& body) noexcept {
  Guarded(0, [&body] {
    body();
    return 0;
  });
}

}  // namespace zelfs
