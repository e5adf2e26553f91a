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

/// Sets the code of the seam call that just failed; call it straight after.
inline void SetErrorFromLastFailure() noexcept { SetError(platform::LastFailure()); }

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

/// Sets code and gives failure: `return Fail(ZELFS_ERR_NOT_FOUND, nullptr);`.
template <typename Result>
Result Fail(std::int32_t code, Result failure) noexcept {
  SetError(code);
  return failure;
}

}  // namespace zelfs
