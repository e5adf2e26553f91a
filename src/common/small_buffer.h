// A growable, always zero-terminated character buffer that lives on the stack
// while it is short. Paths crossing an export are copied and converted on
// every call; keeping them off the heap keeps a call's cost close to the
// system call beneath it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace zelfs {

template <typename Char, std::size_t InlineCount>
class SmallBuffer {
 public:
  SmallBuffer() { inline_[0] = Char(); }
  explicit SmallBuffer(std::basic_string_view<Char> text) : SmallBuffer() { Append(text); }
  SmallBuffer(const SmallBuffer&) = delete;
  SmallBuffer& operator=(const SmallBuffer&) = delete;

  Char* data() { return data_; }
  const Char* c_str() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::basic_string_view<Char> view() const { return {data_, size_}; }
  Char back() const { return data_[size_ - 1]; }

  void Append(std::basic_string_view<Char> text) {
    Char* out = Grow(text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(Char));
  }
  void Append(Char c) { *Grow(1) = c; }

  /// Makes room for count more characters and returns where they go; call
  /// Shrink afterwards when fewer were written.
  Char* Grow(std::size_t count) {
    Reserve(size_ + count);
    Char* out = data_ + size_;
    size_ += count;
    data_[size_] = Char();
    return out;
  }
  void Shrink(std::size_t newSize) {
    if (newSize < size_) {
      size_ = newSize;
      data_[size_] = Char();
    }
  }

 private:
  void Reserve(std::size_t count) {
    if (count < capacity_) return;
    std::size_t newCapacity = capacity_ * 2;
    if (newCapacity <= count) newCapacity = count + 1;
    std::unique_ptr<Char[]> bigger(new Char[newCapacity]);
    std::memcpy(bigger.get(), data_, (size_ + 1) * sizeof(Char));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = newCapacity;
  }

  Char inline_[InlineCount];
  std::unique_ptr<Char[]> heap_;
  Char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = InlineCount;  // counts the terminator's place
};

}  // namespace zelfs
