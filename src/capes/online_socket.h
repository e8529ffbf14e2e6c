#pragma once
// The WebSocket of the online session, plain ("ws") or over TLS ("wss"),
// driven by one thread at a time: first the connection attempt, then the
// keep-alive thread or the community link worker.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tesk::capes {

// The socket address the TCP connection reached.
struct SocketPeer {
  std::string address;  // an IP address, IPv6 without brackets
  std::uint16_t port = 0;

  friend bool operator==(const SocketPeer&, const SocketPeer&) = default;
};

enum class FrameKind {
  Text,      // a text message; its text is in SocketFrame::text
  Skipped,   // a binary message (pings and pongs are answered underneath)
  Closed,    // the service sent a close frame
  TimedOut,  // nothing arrived within the read timeout; the read goes on at the next call
  Failed,    // a read error or a protocol error; the socket is unusable
};

struct SocketFrame {
  FrameKind kind = FrameKind::Failed;
  std::string text;  // the message for Text, the reason for Failed
};

// The read timeout of the session's socket once it is started.
inline constexpr std::chrono::milliseconds kSessionReadTimeout{400};

class OnlineSocket {
 public:
  virtual ~OnlineSocket() = default;

  // Waits at most the read timeout for one whole message. A message that is
  // only partly there when the time runs out is kept and finished by the next
  // call, so a timeout never loses or tears a frame.
  [[nodiscard]] virtual SocketFrame read() = 0;
  // One text message, within the write timeout; false when it failed (the
  // socket is then unusable).
  [[nodiscard]] virtual bool send_text(std::string_view text) = 0;
  // A close frame without a status code, flushed, then the socket dropped;
  // failures are ignored. Safe to call more than once.
  virtual void close() = 0;

  virtual void set_read_timeout(std::chrono::milliseconds timeout) = 0;
  virtual void set_write_timeout(std::chrono::milliseconds timeout) = 0;
  [[nodiscard]] virtual const SocketPeer& peer() const = 0;
};

using OnlineSocketPtr = std::unique_ptr<OnlineSocket>;

// Read timeout = kSessionReadTimeout; cannot fail here.
void set_session_read_timeout(OnlineSocket& socket);

}  // namespace tesk::capes
