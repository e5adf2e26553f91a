#pragma once

namespace zelfs {

/// What a back-end hands out: a stream or a listing. Records hold either
/// through this one base and release it through its virtual destructor,
/// which is why one close routine serves both kinds. The kind is a plain
/// field, so telling them apart costs a compare and adds no virtual slot.
class BackEndObject {
 public:
  enum class Kind : unsigned char { kStream, kListing };

  virtual ~BackEndObject() = default;
  Kind kind() const { return kind_; }

 protected:
  explicit BackEndObject(Kind kind) : kind_(kind) {}

 private:
  Kind kind_;
};

}  // namespace zelfs
