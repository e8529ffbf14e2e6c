#pragma once
// Outgoing TCP connections with time limits: the host's addresses from the
// system's resolver, a connect that gives up, and reads and writes that give
// up after a time of their own or at a deadline, whichever comes first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/linux/fd.h"

namespace tesk::platform {

struct SocketAddress {
  bool ipv6 = false;
  std::vector<std::uint8_t> bytes;  // the system's own form of the address
};

// The host's stream addresses at the port, in the resolver's order; an IP
// address in text form is its own address. The error is the resolver's text.
[[nodiscard]] std::expected<std::vector<SocketAddress>, std::string> resolve_tcp_addresses(std::string_view host,
                                                                                           std::uint16_t port);

class TcpConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits at most `timeout` for the connection.
  [[nodiscard]] static std::expected<TcpConnection, std::error_code> connect(const SocketAddress& address,
                                                                             std::chrono::milliseconds timeout);

  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  // Every blocking wait inside lasts at most `per_wait` and never past
  // `deadline`; either ends the call with std::errc::timed_out. A peer that
  // closes before the last byte is std::errc::connection_reset.
  [[nodiscard]] std::error_code write_all(std::string_view bytes, std::chrono::milliseconds per_wait,
                                          Clock::time_point deadline);
  [[nodiscard]] std::error_code read_exact(std::span<char> buffer, std::chrono::milliseconds per_wait,
                                           Clock::time_point deadline);

 private:
  explicit TcpConnection(int fd) : fd_(fd) {}
  Fd fd_;
};

}  // namespace tesk::platform
