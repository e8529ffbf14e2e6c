#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tesk::platform {

StreamSocket::StreamSocket(StreamSocket&& other) noexcept = default;
StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept = default;
StreamSocket::~StreamSocket() = default;

std::expected<std::size_t, std::error_code> StreamSocket::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    // For a non-empty buffer, 0 means that the peer has finished sending. A short read is normal,
    // so callers must loop if they need more.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::error_code StreamSocket::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a page that went away must not end the process with SIGPIPE.
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // send may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

// Once the time is up, read_some returns EAGAIN as an error. A timeout of zero means waiting
// without limit.
std::error_code StreamSocket::set_read_timeout(std::chrono::milliseconds timeout) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval value{};
  // 1500 ms is 1,500,000 microseconds, split into 1 second and 500,000 microseconds; tv_usec must
  // stay below a million.
  value.tv_sec = static_cast<time_t>(micros / 1'000'000);
  value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) return last_error();
  return {};
}

void StreamSocket::shutdown() {
  // Wakes a thread blocked in recv, which closing the descriptor would not reliably do. The number
  // stays reserved, so it cannot be reused by another file under that thread.
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

std::expected<LoopbackListener, std::error_code> LoopbackListener::open(std::uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_error());
  // Lets a restarted program bind the same port while old connections are still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), 128) != 0) {
    return std::unexpected(last_error());
  }
  // With port 0 the kernel picks a free port at bind, and only getsockname tells which one.
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(last_error());
  }
  // Given up only at the last step, so each earlier return still closes the socket through Fd.
  return LoopbackListener(fd.release(), ntohs(address.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept = default;
LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept = default;
LoopbackListener::~LoopbackListener() = default;

std::error_code LoopbackListener::set_nonblocking() {
  // The present flags are read first because F_SETFL replaces the whole set.
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) != 0) return last_error();
  return {};
}

std::expected<StreamSocket, std::error_code> LoopbackListener::accept() {
  for (;;) {
    // On a non-blocking listener an empty queue comes back as EAGAIN. Accepted sockets do not
    // inherit O_NONBLOCK on Linux, so their reads still block.
    const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      // Answers are small and written whole: send them without waiting for more.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return StreamSocket(fd);
    }
    // A peer that gave up before we took it is no reason to stop listening.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return std::unexpected(last_error());
  }
}

void LoopbackListener::shutdown() {
  // On Linux this makes a blocked accept return with an error, which ends an accept loop running
  // in another thread.
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

}  // namespace tesk::platform
