/*
 * Runs a loopback server with one thread that accepts connections and one further thread for each
 * connection. Tests and route handlers change the shared State through the methods here, while the
 * connection threads read it and use up its scripts; one non-recursive mutex guards that data.
 * Frames for an open session are not written by the caller but posted to the session's io_context,
 * whose own thread sends them. Stopping has to wake each blocked thread and join it before State
 * goes away, because the threads hold plain references to it.
 */
#include "fakes/online/online_fake.h"

#include <sys/socket.h>

#include <algorithm>
#include <random>

#include "core/ascii.h"
#include "fakes/online/fake_state.h"

namespace tesk::test::online {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Each thread seeds a generator of its own, so concurrent calls need no lock.
std::string random_hex(std::size_t digits) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(digits, '0');
  for (auto& c : text) c = kDigits[generator() % 16];
  return text;
}

std::optional<std::string> FakeHttpRequest::header(std::string_view name) const {
  const std::string lower = core::lowered_ascii(name);
  const auto found = headers.find(lower);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

// The first pair with the name wins. For "a&b=1", "a" gives an empty string, "b" gives "1" and "c"
// gives nothing, so a bare name differs from a missing one.
std::optional<std::string> FakeHttpRequest::query_value(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

FakeHttpResponse FakeHttpResponse::json(int status, const nlohmann::json& body) {
  return bytes(status, body.dump(), "application/json");
}

FakeHttpResponse FakeHttpResponse::bytes(int status, std::string body, std::string content_type) {
  FakeHttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", std::move(content_type));
  return response;
}

FakeHttpResponse FakeHttpResponse::error(int status, std::string_view code, std::optional<std::int64_t> retry_after) {
  nlohmann::json body{{"code", code}};
  if (retry_after) body["retryAfter"] = *retry_after;
  return json(status, body);
}

FakeHttpResponse FakeHttpResponse::empty(int status) {
  FakeHttpResponse response;
  response.status = status;
  return response;
}

// A retryAfter on its own does not count as an answer, so such a script still lets the route
// respond.
bool HttpScript::passes_through() const { return !drop && !status && !code && !body && !oversizeBytes; }

// Compares one segment at a time, each with its leading slash, which is why the search for the
// next slash starts at 1. "/a/:id" against "/a/x" first compares "/a" with "/a", then binds id to
// "x" from "/:id" and "/x". A "*" matches with an empty map, so callers must test the optional and
// not the map.
std::optional<std::map<std::string, std::string>> match_route(std::string_view pattern, std::string_view path) {
  if (pattern == "*") return std::map<std::string, std::string>{};
  std::map<std::string, std::string> params;
  for (;;) {
    const auto pattern_end = pattern.find('/', 1);
    const auto path_end = path.find('/', 1);
    const std::string_view piece = pattern.substr(0, pattern_end);
    const std::string_view segment = path.substr(0, path_end);
    if (piece.size() > 2 && piece.substr(0, 2) == "/:") {
      // A parameter needs at least one character: "/a/" does not match "/a/:id".
      if (segment.size() < 2) return std::nullopt;
      params[std::string(piece.substr(2))] = std::string(segment.substr(1));
    } else if (piece != segment) {
      return std::nullopt;
    }
    // Both sides must run out at the same segment; "/a" matches neither "/a/b" nor the other way
    // round.
    if (pattern_end == std::string_view::npos || path_end == std::string_view::npos) {
      if (pattern_end != path_end) return std::nullopt;
      return params;
    }
    pattern.remove_prefix(pattern_end);
    path.remove_prefix(path_end);
  }
}

// Scripts are tried in the order they were added, and the first match wins. One with times 0 is
// never used up, so it hides later scripts for the same requests until reset.
std::optional<HttpScript> OnlineFake::State::take_http_script(const FakeHttpRequest& request) {
  const std::scoped_lock lock(mutex);
  for (auto it = http_scripts.begin(); it != http_scripts.end(); ++it) {
    if (!it->method.empty() && it->method != request.method) continue;
    if (!match_route(it->path, request.path)) continue;
    // Copied before the count drops, since the erase below destroys the entry. With times 2 the
    // first match leaves 1, and the second reaches 0 and removes it.
    HttpScript script = *it;
    if (it->times > 0 && --it->times == 0) http_scripts.erase(it);
    return script;
  }
  return std::nullopt;
}

// Only the front script is looked at, so one with times 0 keeps all later ones waiting until
// reset. Without a script the default-constructed one gives the fake's normal behaviour.
SessionScript OnlineFake::State::take_session_script() {
  const std::scoped_lock lock(mutex);
  if (session_scripts.empty()) return SessionScript{};
  SessionScript script = session_scripts.front();
  if (session_scripts.front().times > 0 && --session_scripts.front().times == 0) {
    session_scripts.erase(session_scripts.begin());
  }
  return script;
}

namespace {

void accept_loop(OnlineFake::State& state) {
  for (;;) {
    boost::system::error_code ec;
    // Each connection gets an io_context of its own, which its thread alone runs.
    auto io = std::make_shared<asio::io_context>(1);
    tcp::socket socket = state.acceptor->accept(*io, ec);
    // Taken only after the blocking accept returns. Checking the flag and registering the
    // descriptor under one lock means a connection is either seen by stop() or dropped here.
    const std::scoped_lock lock(state.mutex);
    if (state.stopping) return;
    if (ec) continue;
    const int fd = socket.native_handle();
    state.open_fds.push_back(fd);
    const auto connection = ++state.next_connection;
    // The shared pointer to the io_context is captured so that the context outlives the socket
    // built on it. The descriptor was read earlier because the socket is moved away here.
    state.connection_threads.emplace_back([&state, connection, fd, io, accepted = std::move(socket)]() mutable {
      serve_connection(state, *io, std::move(accepted), connection);
      const std::scoped_lock done(state.mutex);
      std::erase(state.open_fds, fd);
    });
  }
}

}  // namespace

OnlineFake::OnlineFake(std::uint16_t port) : state_(std::make_shared<State>()) {
  auto& state = *state_;
  state.acceptor = std::make_unique<tcp::acceptor>(state.io);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  state.acceptor->open(endpoint.protocol());
  state.acceptor->set_option(tcp::acceptor::reuse_address(true));
  state.acceptor->bind(endpoint);
  state.acceptor->listen();
  // Read back after the bind, because port 0 lets the kernel choose.
  state.port = state.acceptor->local_endpoint().port();
  // The built-in routes are in place before the accept thread starts, so even the first connection
  // finds them.
  install_builtin_routes(*this, state);
  state.accept_thread = std::thread(accept_loop, std::ref(state));
}

OnlineFake::~OnlineFake() { stop(); }

// The first call does the work; a later one returns as soon as it sees the flag. The flag also
// ends pauses early through stopping_cv.
void OnlineFake::stop() {
  auto& state = *state_;
  std::list<std::thread> threads;
  {
    const std::scoped_lock lock(state.mutex);
    if (state.stopping) return;
    state.stopping = true;
    state.stopping_cv.notify_all();
    // Wakes every blocking read and write of the connection threads.
    for (const int fd : state.open_fds) ::shutdown(fd, SHUT_RDWR);
    for (auto& [id, session] : state.live) {
      if (session.io != nullptr) session.io->stop();
    }
  }
  // A connection of our own wakes the blocking accept.
  {
    // accept_loop checks the flag only once accept returns, so this connection is made just to get
    // it there. Its outcome does not matter.
    boost::system::error_code ignored;
    asio::io_context io;
    tcp::socket wake(io);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state.port), ignored);
  }
  // Once this thread has ended, no connection thread can be added, so the list taken below is
  // complete.
  if (state.accept_thread.joinable()) state.accept_thread.join();
  {
    const std::scoped_lock lock(state.mutex);
    threads.swap(state.connection_threads);
    for (const int fd : state.open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined without the mutex, because each connection thread locks it at its end to remove its
  // descriptor; holding it here would deadlock.
  for (auto& thread : threads) thread.join();
  boost::system::error_code ignored;
  state.acceptor->close(ignored);
}

std::uint16_t OnlineFake::port() const { return state_->port; }
std::string OnlineFake::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }
std::string OnlineFake::url(std::string_view path) const { return base_url() + std::string(path); }
std::string OnlineFake::join_url() const { return url("/session/minecraft/join"); }
std::string OnlineFake::texture_base() const { return base_url(); }

void OnlineFake::route(std::string method, std::string pattern, RouteHandler handler, RouteAuth auth) {
  const std::scoped_lock lock(state_->mutex);
  auto& routes = state_->routes;
  // A replaced route loses its place: the new entry goes to the end of the list.
  std::erase_if(routes, [&](const RouteEntry& entry) { return entry.method == method && entry.pattern == pattern; });
  routes.push_back({std::move(method), std::move(pattern), std::move(handler), auth});
}

void OnlineFake::on_reset(std::function<void()> hook) {
  const std::scoped_lock lock(state_->mutex);
  state_->reset_hooks.push_back(std::move(hook));
}

// Adding the same uuid again replaces both the name and the token.
void OnlineFake::add_player(std::string name, std::string uuid, std::string access_token) {
  const std::scoped_lock lock(state_->mutex);
  state_->tokens_by_uuid[uuid] = std::move(access_token);
  state_->players_by_uuid[uuid] = FakePlayer{std::move(name), uuid, {}, {}};
}

void OnlineFake::set_linked(const std::string& uuid, bool linked) {
  const std::scoped_lock lock(state_->mutex);
  state_->linked[uuid] = linked;
}

void OnlineFake::set_join_status(int status) {
  const std::scoped_lock lock(state_->mutex);
  state_->join_status = status;
}

void OnlineFake::add_texture(std::string hash, std::string bytes) {
  const std::scoped_lock lock(state_->mutex);
  state_->textures[std::move(hash)] = std::move(bytes);
}

void OnlineFake::script(HttpScript script) {
  const std::scoped_lock lock(state_->mutex);
  state_->http_scripts.push_back(std::move(script));
}

void OnlineFake::script(SessionScript script) {
  const std::scoped_lock lock(state_->mutex);
  state_->session_scripts.push_back(std::move(script));
}

void OnlineFake::push(const FrameScript& frame) {
  const std::scoped_lock lock(state_->mutex);
  for (auto& [id, session] : state_->live) {
    // The session's live phase has not begun, so the frame is kept in order for later.
    if (session.io == nullptr) {
      session.queued.push_back(frame);
      continue;
    }
    // The frame and the send function are copied because the handler runs after this call has
    // returned. post never runs it inline, so holding the mutex here is harmless to a send that
    // locks it.
    asio::post(*session.io, [send = session.send, frame] { send(frame); });
  }
}

void OnlineFake::close_sessions(bool with_close_frame) {
  FrameScript frame;
  frame.kind = with_close_frame ? FrameScript::Kind::Close : FrameScript::Kind::Drop;
  push(frame);
}

void OnlineFake::grant_capabilities(std::vector<std::string> capabilities) {
  const std::scoped_lock lock(state_->mutex);
  state_->granted_extra = std::move(capabilities);
}

// Routes, hooks and the connection counter survive a reset, so connection numbers go on rising.
void OnlineFake::reset() {
  std::vector<std::function<void()>> hooks;
  {
    const std::scoped_lock lock(state_->mutex);
    auto& state = *state_;
    state.players_by_uuid.clear();
    state.tokens_by_uuid.clear();
    state.linked.clear();
    state.join_status = 204;
    state.textures.clear();
    state.http_scripts.clear();
    state.session_scripts.clear();
    state.log.clear();
    state.joins.clear();
    state.issued.clear();
    state.by_bearer.clear();
    state.granted_extra.clear();
    state.link_scripts.clear();
    // Copied so that the hooks run without the mutex and may call methods that lock it.
    // close_sessions locks it too, so it also has to wait until this block ends.
    hooks = state.reset_hooks;
  }
  close_sessions(false);
  for (const auto& hook : hooks) hook();
}

std::vector<LoggedEvent> OnlineFake::log() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->log;
}

std::size_t OnlineFake::count(std::string_view kind) const {
  const std::scoped_lock lock(state_->mutex);
  return static_cast<std::size_t>(
      std::ranges::count_if(state_->log, [&](const LoggedEvent& event) { return event.kind == kind; }));
}

std::size_t OnlineFake::count_requests(std::string_view method, std::string_view pattern) const {
  const std::scoped_lock lock(state_->mutex);
  return static_cast<std::size_t>(std::ranges::count_if(state_->log, [&](const LoggedEvent& event) {
    return event.kind == "request" && event.method == method && match_route(pattern, event.path).has_value();
  }));
}

std::size_t OnlineFake::open_sessions() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->live.size();
}

std::vector<FakePlayer> OnlineFake::sessions() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->issued;
}

// The issued list is left alone, so sessions() still reports players whose bearers no longer work.
void OnlineFake::forget_bearers() {
  const std::scoped_lock lock(state_->mutex);
  state_->by_bearer.clear();
}

}  // namespace tesk::test::online
