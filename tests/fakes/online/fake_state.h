#pragma once
// The fake's shared state and the pieces its connection threads use.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "fakes/online/online_fake.h"

namespace tesk::test::online {

// A WebSocket past its handshake, reachable from other threads through its
// io_context. Until its live phase runs, pushed frames wait in `queued`.
struct LiveSession {
  boost::asio::io_context* io = nullptr;
  std::function<void(const FrameScript&)> send;  // runs on the session's own thread
  std::vector<FrameScript> queued;
};

struct RouteEntry {
  std::string method;
  std::string pattern;
  RouteHandler handler;
  RouteAuth auth = RouteAuth::Session;
};

struct JoinRecord {
  std::string uuid;  // dashed lower case
  std::string accessToken;
};

struct OnlineFake::State {
  mutable std::mutex mutex;
  std::condition_variable stopping_cv;
  bool stopping = false;

  boost::asio::io_context io;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
  std::uint16_t port = 0;
  std::thread accept_thread;
  std::list<std::thread> connection_threads;
  std::vector<int> open_fds;
  std::atomic<std::uint64_t> next_connection{0};

  std::vector<RouteEntry> routes;
  std::vector<std::function<void()>> reset_hooks;

  // Reset with reset().
  std::map<std::string, FakePlayer> players_by_uuid;  // the bearer is unused here
  std::map<std::string, std::string> tokens_by_uuid;
  std::map<std::string, bool> linked;
  int join_status = 204;
  std::map<std::string, std::string> textures;
  std::vector<HttpScript> http_scripts;
  std::vector<SessionScript> session_scripts;
  std::vector<LoggedEvent> log;
  std::map<std::string, JoinRecord> joins;  // by serverId
  std::vector<FakePlayer> issued;           // newest last
  std::map<std::string, FakePlayer> by_bearer;
  std::map<std::uint64_t, LiveSession> live;
  std::vector<std::string> granted_extra;  // granted to every session beside the offered ones
  std::map<std::string, std::deque<std::vector<LinkStep>>> link_scripts;  // by request type

  void record(LoggedEvent event) {
    const std::scoped_lock lock(mutex);
    log.push_back(std::move(event));
  }

  // False when the fake stops during the pause.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    return !stopping_cv.wait_for(lock, duration, [&] { return stopping; });
  }

  [[nodiscard]] std::optional<HttpScript> take_http_script(const FakeHttpRequest& request);
  [[nodiscard]] SessionScript take_session_script();
};

// One accepted TCP connection: HTTP requests until it closes, or a WebSocket session.
void serve_connection(OnlineFake::State& state, boost::asio::io_context& io, boost::asio::ip::tcp::socket socket,
                      std::uint64_t connection);

// The fake's own routes: the join, the textures and the control routes.
void install_builtin_routes(OnlineFake& fake, OnlineFake::State& state);

[[nodiscard]] std::string random_hex(std::size_t digits);

// The "authenticated" answer for the player with the capabilities the client
// offered, the script's members put over it.
[[nodiscard]] nlohmann::json authenticated_message(const SessionScript& script, const std::string& uuid,
                                                   const nlohmann::json& capabilities);
// Makes the bearer of an "authenticated" message known to the session routes.
void issue_bearer(OnlineFake::State& state, const std::string& username, const std::string& uuid,
                  const nlohmann::json& message, const nlohmann::json& capabilities);

// Who is on an unlinked session: what the link conversation needs.
struct LinkPeer {
  std::string username;
  std::string uuid;
  nlohmann::json capabilities;
};
// Answers one message of an unlinked session when it is a link request;
// false when the conversation closed the session.
bool answer_link_message(OnlineFake::State& state, const LinkPeer& peer, const nlohmann::json& message,
                         const std::function<void(const FrameScript&)>& send);

}  // namespace tesk::test::online
