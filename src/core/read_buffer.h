#pragma once
// A buffer that file contents are read into. It starts on a page: the kernel
// copies out of the page cache about 40 % slower into memory that is not
// aligned to a cache line, which is where malloc puts a buffer of this size
// (16 bytes past a page or a chunk header). Its bytes are not cleared.

#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace tesk::core {

class ReadBuffer {
 public:
  explicit ReadBuffer(std::size_t size) : bytes_(static_cast<char*>(::operator new[](size, kAlignment))), size_(size) {}

  [[nodiscard]] std::span<char> span() const { return {bytes_.get(), size_}; }

 private:
  static constexpr std::align_val_t kAlignment{4096};
  struct Release {
    void operator()(char* bytes) const { ::operator delete[](bytes, kAlignment); }
  };
  std::unique_ptr<char[], Release> bytes_;
  std::size_t size_;
};

}  // namespace tesk::core
