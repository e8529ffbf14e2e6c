#pragma once
// TCP on the loopback interface only: a listener bound to 127.0.0.1 and the
// stream sockets it accepts. Nothing here can listen on another address.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/linux/fd.h"

namespace tesk::platform {

class StreamSocket {
 public:
  StreamSocket() = default;
  explicit StreamSocket(int fd) : fd_(fd) {}
  StreamSocket(StreamSocket&& other) noexcept;
  StreamSocket& operator=(StreamSocket&& other) noexcept;
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;
  ~StreamSocket();

  // Bytes read into the buffer; 0 once the peer has finished sending.
  [[nodiscard]] std::expected<std::size_t, std::error_code> read_some(std::span<char> buffer);
  // Writes every byte; a closed peer is an error, never a signal.
  [[nodiscard]] std::error_code write_all(std::string_view bytes);
  // Blocking reads that give up with an error after the timeout.
  [[nodiscard]] std::error_code set_read_timeout(std::chrono::milliseconds timeout);
  // Ends both directions; a thread blocked in read_some on it returns. Callable
  // from any thread while the socket is open.
  void shutdown();

  [[nodiscard]] bool is_open() const { return static_cast<bool>(fd_); }

 private:
  Fd fd_;
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at the port; 0 lets the kernel choose one.
  [[nodiscard]] static std::expected<LoopbackListener, std::error_code> open(std::uint16_t port);

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // From then on accept answers at once: the error is
  // std::errc::resource_unavailable_try_again when nobody is waiting. The
  // sockets it hands out still block.
  [[nodiscard]] std::error_code set_nonblocking();
  // Waits for the next connection; an error once shut down.
  [[nodiscard]] std::expected<StreamSocket, std::error_code> accept();
  // Stops listening; a thread blocked in accept returns. Callable from any thread.
  void shutdown();

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  Fd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace tesk::platform
