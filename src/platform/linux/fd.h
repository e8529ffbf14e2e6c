#pragma once
// The one owner of a file descriptor (closes it once, moves, never copies),
// and errno as an error code. Closing lives in fd.cpp so the headers that
// hold an Fd stay free of the system's own headers.

#include <system_error>
#include <utility>

namespace tesk::platform {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  // Closes the descriptor now, if there is one; the error of the close is lost.
  void reset();
  // Closes the descriptor now and tells whether the close failed (an
  // interrupted close still closed it, so EINTR is no failure).
  [[nodiscard]] std::error_code close();
  // Gives the descriptor up to the caller, who closes it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// errno as an error code, in the category of the system's own errors.
[[nodiscard]] std::error_code last_error();

}  // namespace tesk::platform
