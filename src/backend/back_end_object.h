#pragma once

namespace zelfs {

/// What a back-end hands out: a stream or a listing. Records hold either
/// through this one base and release it through its virtual destructor,
/// which is why one close routine serves both kinds.
class BackEndObject {
 public:
  virtual ~BackEndObject() = default;
};

}  // namespace zelfs
