// The session's WebSocket on Boost.Beast. Every operation runs asynchronously
// on the socket's own io_context, which the calling thread drives until the
// operation ends or its timeout passes; a read that times out stays pending
// and is finished by the next read, so the stream never loses its place in a
// frame. Anything else that times out breaks the connection.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capes/online_socket_open.h"
#include "core/try.h"

namespace tesk::capes {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Drives the io_context until done is set or the deadline passes; false on the deadline.
bool run_until(asio::io_context& io, const bool& done, Clock::time_point deadline) {
  // A context that ran out of work earlier is stopped, and it runs no handler until it is
  // restarted.
  io.restart();
  while (!done) {
    // Runs at most one handler per round, on the calling thread, so a plain bool is enough for
    // done. Handlers of other pending operations may run here too, such as a read's during a
    // write.
    if (io.run_one_until(deadline) == 0) {
      if (done) break;
      if (Clock::now() >= deadline) return false;
      if (io.stopped()) return false;  // nothing left that could set done
      io.restart();
    }
  }
  return true;
}

// Lets every handler still queued run (they see their operation aborted).
void drain(asio::io_context& io) {
  io.restart();
  // run() returns only when no work is left, so the socket has to be closed first; with an open
  // one a pending read could block here.
  io.run();
}

// The close handshake gets this long for the service's reply before the socket goes.
constexpr std::chrono::milliseconds kCloseWait{1000};

// The calling thread itself drives each operation, so no two methods may run at once. The outcome
// of a read is kept in members because a read can outlive the call that began it. broken_ bars
// further reads and writes; closed_ records that the TCP socket has been closed.
template <class Next>
class BeastSocket final : public OnlineSocket {
 public:
  template <class... Args>
  BeastSocket(std::unique_ptr<asio::io_context> io, std::unique_ptr<ssl::context> tls, SocketPeer peer,
              std::chrono::milliseconds io_timeout, Args&&... args)
      : io_(std::move(io)),
        tls_(std::move(tls)),
        ws_(std::forward<Args>(args)...),
        peer_(std::move(peer)),
        readTimeout_(io_timeout),
        writeTimeout_(io_timeout) {}

  // A pending read's handler captures this and fills buffer_, so drop() has to let it finish while
  // the members still exist.
  ~BeastSocket() override { drop(); }

  websocket::stream<Next>& stream() { return ws_; }
  asio::io_context& io() { return *io_; }

  SocketFrame read() override {
    if (broken_) return {FrameKind::Failed, "the connection is closed"};
    // After a timeout reading_ is still true, so the next call starts no second async_read and
    // waits for the first. If that read ended while send_text was driving the context, readDone_
    // is already true and the result is returned at once.
    if (!reading_) {
      reading_ = true;
      readDone_ = false;
      ws_.async_read(buffer_, [this](error_code ec, std::size_t) {
        readError_ = ec;
        readDone_ = true;
      });
    }
    if (!run_until(*io_, readDone_, Clock::now() + readTimeout_)) return {FrameKind::TimedOut, {}};
    reading_ = false;
    if (readError_) {
      broken_ = true;
      if (readError_ == websocket::error::closed) return {FrameKind::Closed, {}};
      return {FrameKind::Failed, readError_.message()};
    }
    SocketFrame frame{ws_.got_text() ? FrameKind::Text : FrameKind::Skipped, beast::buffers_to_string(buffer_.data())};
    // Has to be emptied, or the next message would be appended to this one.
    buffer_.consume(buffer_.size());
    if (frame.kind == FrameKind::Skipped) frame.text.clear();
    return frame;
  }

  bool send_text(std::string_view text) override {
    if (broken_) return false;
    bool done = false;
    error_code result;
    ws_.text(true);
    // The buffer refers to the caller's text without copying it, and the handler refers to two
    // locals, so neither way out below may return before the handler has run.
    ws_.async_write(asio::buffer(text.data(), text.size()), [&](error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    if (!run_until(*io_, done, Clock::now() + writeTimeout_)) {
      drop();  // runs the write's handler before `done` goes out of scope
      return false;
    }
    if (result) broken_ = true;
    return !result;
  }

  void close() override {
    // A connection that is already broken gets no close frame and goes straight to drop().
    if (!broken_ && !closed_) {
      bool done = false;
      ws_.async_close(websocket::close_reason{}, [&](error_code) { done = true; });
      (void)run_until(*io_, done, Clock::now() + std::min(writeTimeout_, std::chrono::milliseconds(kCloseWait)));
    }
    drop();
  }

  void set_read_timeout(std::chrono::milliseconds timeout) override { readTimeout_ = timeout; }
  void set_write_timeout(std::chrono::milliseconds timeout) override { writeTimeout_ = timeout; }
  const SocketPeer& peer() const override { return peer_; }

  // Closes the TCP socket at once and lets the aborted operations finish.
  void drop() {
    if (closed_) return;
    closed_ = true;
    broken_ = true;
    error_code ignored;
    // Closing the TCP socket makes pending operations end with an error, which is what lets
    // drain() come to an end.
    beast::get_lowest_layer(ws_).close(ignored);
    drain(*io_);
  }

 private:
  // Members are destroyed in reverse order, so ws_ goes before the TLS context and the io_context
  // it refers to; keep this order of declaration.
  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<ssl::context> tls_;
  websocket::stream<Next> ws_;
  SocketPeer peer_;
  std::chrono::milliseconds readTimeout_;
  std::chrono::milliseconds writeTimeout_;
  beast::flat_buffer buffer_;
  bool reading_ = false;
  bool readDone_ = false;
  error_code readError_;
  bool broken_ = false;
  bool closed_ = false;
};

// "[::1]" becomes "::1", the form used for resolving and for the certificate check; a name comes
// back unchanged.
std::string bare_host(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// IPv4 first, then IPv6, each in the resolver's order.
std::vector<tcp::endpoint> ordered_addresses(const tcp::resolver::results_type& results) {
  std::vector<tcp::endpoint> addresses;
  for (const auto& entry : results) addresses.push_back(entry.endpoint());
  // Results in the order v6 A, v4 B, v6 C, v4 D become B, D, A, C.
  std::ranges::stable_partition(addresses, [](const tcp::endpoint& e) { return e.address().is_v4(); });
  return addresses;
}

// The first address that answers within the connect timeout.
std::optional<tcp::endpoint> connect_first(asio::io_context& io, tcp::socket& socket,
                                           const std::vector<tcp::endpoint>& addresses,
                                           std::chrono::milliseconds timeout) {
  // The timeout counts for each address anew, so three silent addresses at 5 s each take 15 s.
  for (const auto& address : addresses) {
    error_code ec;
    // A failed connect leaves the socket open, and the next address may be of the other family,
    // which needs a newly opened socket.
    if (socket.is_open()) socket.close(ec);
    socket.open(address.protocol(), ec);
    if (ec) continue;
    bool done = false;
    socket.async_connect(address, [&](error_code result) {
      ec = result;
      done = true;
    });
    if (!run_until(io, done, Clock::now() + timeout)) {
      error_code ignored;
      socket.close(ignored);
      // The handler writes to ec and done of this pass, so it has to run before they go out of
      // scope.
      drain(io);
      continue;
    }
    if (!ec) return address;
  }
  return std::nullopt;
}

SessionError upgrade_error(const error_code& ec, const websocket::response_type& response) {
  // The status is tested before the error, so a 429 becomes a rate limit and not a declined
  // upgrade; the wait is a fixed 60 s.
  if (response.result_int() == 429) return SessionError{SessionErrorKind::RateLimited, 60, "upgrade answered 429"};
  if (ec == websocket::error::upgrade_declined) {
    return session_unavailable("upgrade declined with HTTP " + std::to_string(response.result_int()));
  }
  return session_unavailable("WebSocket handshake failed: " + ec.message());
}

template <class Next>
SessionResult<void> upgrade(asio::io_context& io, websocket::stream<Next>& ws, const std::string& host_header,
                            const std::string& target, std::chrono::milliseconds timeout) {
  // The protocol's own headers only: no user agent.
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
  websocket::response_type response;
  bool done = false;
  error_code result;
  ws.async_handshake(response, host_header, target, [&](error_code ec) {
    result = ec;
    done = true;
  });
  if (!run_until(io, done, Clock::now() + timeout)) {
    error_code ignored;
    beast::get_lowest_layer(ws).close(ignored);
    // The handler writes to locals of this function and the operation fills response, so both must
    // be over before the return.
    drain(io);
    return std::unexpected(session_unavailable("WebSocket handshake timed out"));
  }
  if (result) return std::unexpected(upgrade_error(result, response));
  return {};
}

}  // namespace

// Goes through name resolution, TCP connect, the TLS handshake for wss, and the upgrade; the first
// step that fails ends the attempt. timeouts.connect bounds each address, timeouts.io each
// handshake, and the latter stays as the read and write timeout until a setter changes it.
SessionResult<OnlineSocketPtr> open_online_socket(const core::ParsedUrl& url, const SocketTimeouts& timeouts) {
  const bool secure = url.scheme == "wss";
  if (!secure && url.scheme != "ws") return std::unexpected(session_unavailable("not a WebSocket URL"));
  if (url.host.empty()) return std::unexpected(session_unavailable("the online URL has no host"));
  const std::uint16_t port = url.port.value_or(secure ? 443 : 80);
  const std::string host = bare_host(url.host);

  auto io = std::make_unique<asio::io_context>(1);
  error_code ec;
  tcp::resolver resolver(*io);
  const auto results = resolver.resolve(host, std::to_string(port), ec);
  if (ec) return std::unexpected(session_unavailable("name resolution failed: " + ec.message()));

  tcp::socket socket(*io);
  const auto reached = connect_first(*io, socket, ordered_addresses(results), timeouts.connect);
  if (!reached) return std::unexpected(session_unavailable("no address of the online service answered"));
  socket.set_option(tcp::no_delay(true), ec);
  SocketPeer peer{reached->address().to_string(), reached->port()};

  // The Host header keeps the brackets of an IPv6 literal and names a port only when the URL does:
  // "[::1]" with port 8080 gives "[::1]:8080".
  const std::string host_header = url.port ? url.host + ":" + std::to_string(*url.port) : url.host;
  if (!secure) {
    auto ws = std::make_unique<BeastSocket<tcp::socket>>(std::move(io), nullptr, std::move(peer), timeouts.io,
                                                         std::move(socket));
    TESK_TRY(upgrade(ws->io(), ws->stream(), host_header, url.target, timeouts.io));
    return ws;
  }

  auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
  tls->set_default_verify_paths(ec);
  // With verify_peer a certificate that fails the check ends the handshake; the callback set below
  // adds the check of the host name.
  tls->set_verify_mode(ssl::verify_peer);
  using TlsStream = ssl::stream<tcp::socket>;
  ssl::context& context = *tls;  // stays where it is while the socket owns it
  auto ws = std::make_unique<BeastSocket<TlsStream>>(std::move(io), std::move(tls), std::move(peer), timeouts.io,
                                                     std::move(socket), context);
  auto& layer = ws->stream().next_layer();
  layer.set_verify_callback(ssl::host_name_verification(host));
  // SNI for names only; an address literal is checked against the certificate's IP entries.
  error_code not_an_address;
  (void)asio::ip::make_address(host, not_an_address);
  // Has to be set before the handshake starts, since the name travels in the client's first TLS
  // message.
  if (not_an_address) SSL_set_tlsext_host_name(layer.native_handle(), host.c_str());
  bool done = false;
  error_code result;
  layer.async_handshake(ssl::stream_base::client, [&](error_code handshake_ec) {
    result = handshake_ec;
    done = true;
  });
  if (!run_until(ws->io(), done, Clock::now() + timeouts.io)) {
    ws->drop();  // runs the handler while `done` still exists
    return std::unexpected(session_unavailable("TLS handshake timed out"));
  }
  if (result) return std::unexpected(session_unavailable("TLS handshake failed: " + result.message()));
  // Comes after the TLS handshake has succeeded, so the upgrade request already travels encrypted.
  TESK_TRY(upgrade(ws->io(), ws->stream(), host_header, url.target, timeouts.io));
  return ws;
}

}  // namespace tesk::capes
