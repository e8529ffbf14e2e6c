/*
 * Resolves a host to addresses and exchanges bytes with one of them over a non-blocking TCP
 * socket. Each transfer tries the socket first and polls only when it would block, with the wait
 * bounded by both a limit per wait and an overall deadline. Errors come back as error codes, with
 * timed_out for a wait that ran out.
 */
#include "platform/tcp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tesk::platform {
namespace {

// What is left of both limits, at least 0 ms.
int wait_ms(std::chrono::milliseconds per_wait, TcpConnection::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TcpConnection::Clock::now());
  // With 5000 ms per wait and 1200 ms to the deadline the result is 1200. A deadline already past
  // gives 0 and not a negative number, which poll would take as waiting forever.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, std::min(per_wait, left).count()));
}

// Waits for the socket; timed_out when nothing came in time.
std::error_code wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout_ms);
    // Also true for an error or a hang-up on the socket; the caller's next call on it brings that
    // error out.
    if (ready > 0) return {};
    if (ready == 0) return std::make_error_code(std::errc::timed_out);
    if (errno != EINTR) return last_error();
  }
}

}  // namespace

std::expected<std::vector<SocketAddress>, std::string> resolve_tcp_addresses(std::string_view host,
                                                                             std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string name(host);
  const std::string service = std::to_string(port);
  if (const int failed = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); failed != 0)
    return std::unexpected(std::string(::gai_strerror(failed)));
  std::vector<SocketAddress> addresses;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    // Other families have no place in SocketAddress, so the result can be empty without being an
    // error.
    if (at->ai_family != AF_INET && at->ai_family != AF_INET6) continue;
    // The whole sockaddr is copied, port included, because the list is freed before returning.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(at->ai_addr);
    addresses.push_back({at->ai_family == AF_INET6, std::vector<std::uint8_t>(raw, raw + at->ai_addrlen)});
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::expected<TcpConnection, std::error_code> TcpConnection::connect(const SocketAddress& address,
                                                                     std::chrono::milliseconds timeout) {
  const int fd = ::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(last_error());
  // Takes over the descriptor before anything else can fail, so the early returns below need no
  // close of their own.
  TcpConnection connection(fd);
  const auto* raw = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (::connect(fd, raw, static_cast<socklen_t>(address.bytes.size())) == 0) return connection;
  // A non-blocking connect normally ends here with EINPROGRESS and finishes in the background.
  if (errno != EINPROGRESS) return std::unexpected(last_error());
  if (auto waited = wait_for(fd, POLLOUT, static_cast<int>(timeout.count()))) return std::unexpected(waited);
  int failure = 0;
  socklen_t length = sizeof failure;
  // Becoming writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return std::unexpected(last_error());
  if (failure != 0) return std::unexpected(std::error_code(failure, std::system_category()));
  return connection;
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept = default;
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept = default;
TcpConnection::~TcpConnection() = default;

std::error_code TcpConnection::write_all(std::string_view bytes, std::chrono::milliseconds per_wait,
                                         Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      // A send may take only part of the bytes; the rest goes out on the next pass.
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_error();
    // Each wait gets the per-wait limit anew, so a slow peer that keeps taking bytes is held only
    // by the deadline.
    if (auto waited = wait_for(fd_.get(), POLLOUT, wait_ms(per_wait, deadline))) return waited;
  }
  return {};
}

// Fills the whole buffer or fails. After a failure the buffer may hold the first bytes, but their
// number is not reported.
std::error_code TcpConnection::read_exact(std::span<char> buffer, std::chrono::milliseconds per_wait,
                                          Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t read = ::recv(fd_.get(), buffer.data() + got, buffer.size() - got, 0);
    if (read > 0) {
      got += static_cast<std::size_t>(read);
      continue;
    }
    // The peer closed in an orderly way before the buffer was full, which is an error for a caller
    // that needs every byte.
    if (read == 0) return std::make_error_code(std::errc::connection_reset);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_error();
    if (auto waited = wait_for(fd_.get(), POLLIN, wait_ms(per_wait, deadline))) return waited;
  }
  return {};
}

}  // namespace tesk::platform
