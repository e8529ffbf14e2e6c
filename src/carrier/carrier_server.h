#pragma once
// The carrier's HTTP/1.1 server on 127.0.0.1: the embedded page, the page
// commands on POST /_cmd/<name>, the events on GET /_events, and two routes for
// tests under /_test/. One thread per connection; connections are kept alive
// until they stay quiet too long. Only its own page is answered: a request
// naming another host, or sent from a page of another origin, is refused, so
// that no web site can drive the launcher through it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "carrier/carrier_app.h"
#include "carrier/command_loop.h"
#include "carrier/event_hub.h"
#include "carrier/http_message.h"
#include "platform/loopback_socket.h"

namespace tesk::carrier {

struct ServerParts {
  CommandLoop& commands;
  EventHub& events;
  CarrierApp& app;
};

// A connection that sends nothing for this long while a request is awaited is closed.
inline constexpr std::chrono::milliseconds kDefaultQuietTimeout{30'000};

class CarrierServer {
 public:
  // Starts accepting at once.
  CarrierServer(platform::LoopbackListener listener, ServerParts parts,
                std::chrono::milliseconds quiet_timeout = kDefaultQuietTimeout);
  ~CarrierServer();
  CarrierServer(const CarrierServer&) = delete;
  CarrierServer& operator=(const CarrierServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Stops listening, ends every connection and event stream, and joins all threads.
  void stop();

  // Shared with the reply callbacks, which may run after the server is gone.
  struct ReplyWaits {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
  };

 private:
  struct Connection {
    platform::StreamSocket socket;
    std::thread thread;
    bool done = false;
  };

  void accept_loop();
  // After a failed accept: whether to go on (after a pause) rather than stop.
  [[nodiscard]] bool pause_after_accept_failure(std::error_code error);
  [[nodiscard]] bool from_own_page(const Request& request) const;
  void serve(Connection& connection);
  [[nodiscard]] Response answer(Request& request);
  [[nodiscard]] Response run_command(Request& request);
  void stream_events(platform::StreamSocket& socket);
  void reap_finished();

  platform::LoopbackListener listener_;
  const std::uint16_t port_;
  const std::string own_host_;    // "127.0.0.1:<port>"
  const std::string own_origin_;  // "http://127.0.0.1:<port>"
  ServerParts parts_;
  const std::chrono::milliseconds quiet_timeout_;
  std::shared_ptr<ReplyWaits> waits_ = std::make_shared<ReplyWaits>();

  std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  bool accept_failing_ = false;  // said once per run of failures
  bool thread_failing_ = false;  // likewise
  std::list<std::unique_ptr<Connection>> connections_;
  std::thread accept_thread_;
};

}  // namespace tesk::carrier
