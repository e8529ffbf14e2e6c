// One connection of the fake: HTTP requests through the scripts and routes,
// or the WebSocket session with its handshake and then its live phase.

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>

#include "core/ascii.h"
#include "fakes/online/fake_state.h"

namespace tesk::test::online {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using nlohmann::json;

constexpr std::string_view kSessionPath = "/v1/community/session";
// 64u << 20 is 67,108,864 bytes (64 MiB). A larger body makes the read in serve_connection fail,
// which ends the connection without an answer.
constexpr std::size_t kBodyLimit = 64u << 20;

// Splits the target at the first question mark: "/a?b=1" gives path "/a" and query "b=1". Without
// one, find returns npos and substr takes the whole target as the path.
FakeHttpRequest to_fake_request(const http::request<http::string_body>& request) {
  FakeHttpRequest fake;
  fake.method = std::string(request.method_string());
  fake.target = std::string(request.target());
  const auto question = fake.target.find('?');
  fake.path = fake.target.substr(0, question);
  if (question != std::string::npos) fake.query = fake.target.substr(question + 1);
  for (const auto& field : request) {
    // Names are lowered because the lookups, such as the one for "authorization", use lower case.
    // A header sent twice with values a and b ends up as "a, b".
    const std::string name = core::lowered_ascii(std::string(field.name_string()));
    auto& value = fake.headers[name];
    if (!value.empty()) value += ", ";
    value += std::string(field.value());
  }
  fake.body = request.body();
  return fake;
}

LoggedEvent logged(std::string kind, std::uint64_t connection, const FakeHttpRequest& request) {
  LoggedEvent event;
  event.kind = std::move(kind);
  event.connection = connection;
  event.method = request.method;
  event.path = request.path;
  event.query = request.query;
  event.headers = request.headers;
  event.body = request.body;
  event.idempotencyKey = request.header("idempotency-key");
  return event;
}

// Returns a copy made under the lock, so the result stays valid if the bearer table changes while
// the request is being answered. The 7 is the length of "Bearer " with its space; a scheme in
// other letter case counts as no player.
std::optional<FakePlayer> player_of(OnlineFake::State& state, const FakeHttpRequest& request) {
  const auto authorization = request.header("authorization");
  if (!authorization || !authorization->starts_with("Bearer ")) return std::nullopt;
  const std::scoped_lock lock(state.mutex);
  const auto found = state.by_bearer.find(authorization->substr(7));
  if (found == state.by_bearer.end()) return std::nullopt;
  return found->second;
}

// The first entry in state.routes whose method and pattern both match wins. It is copied out so
// that the handler runs after the lock is released; handlers lock state.mutex themselves and would
// deadlock otherwise.
FakeHttpResponse route_answer(OnlineFake::State& state, const FakeHttpRequest& request) {
  std::optional<RouteEntry> chosen;
  std::map<std::string, std::string> params;
  {
    const std::scoped_lock lock(state.mutex);
    for (const auto& entry : state.routes) {
      if (entry.method != request.method) continue;
      if (auto matched = match_route(entry.pattern, request.path)) {
        chosen = entry;
        params = std::move(*matched);
        break;
      }
    }
  }
  if (!chosen) return FakeHttpResponse::error(404, "NOT_FOUND");
  // The player is looked up for public routes too, where it may be empty; only RouteAuth::Session
  // turns its absence into 401.
  RouteCall call{request, std::move(params), player_of(state, request)};
  if (chosen->auth == RouteAuth::Session && !call.player) return FakeHttpResponse::error(401, "UNAUTHORIZED");
  return chosen->handler(call);
}

// The first member that is set decides: oversizeBytes, then code, then body, then an empty answer.
// A script with only a code answers 400, and one with only a body answers 200, unless it names a
// status.
FakeHttpResponse scripted_answer(const HttpScript& script) {
  if (script.oversizeBytes) {
    return FakeHttpResponse::bytes(script.status.value_or(200), std::string(*script.oversizeBytes, 'x'),
                                   "application/octet-stream");
  }
  if (script.code) return FakeHttpResponse::error(script.status.value_or(400), *script.code, script.retryAfter);
  if (script.body) return FakeHttpResponse::bytes(script.status.value_or(200), *script.body, "application/json");
  return FakeHttpResponse::empty(script.status.value_or(200));
}

// False when the connection must close.
bool answer_http(OnlineFake::State& state, tcp::socket& socket, const http::request<http::string_body>& raw,
                 std::uint64_t connection) {
  const FakeHttpRequest request = to_fake_request(raw);
  const bool control = request.path.starts_with("/_fake/");
  // Recorded before any script applies, so a request that is then dropped or never answered still
  // shows in the log.
  if (!control) state.record(logged("request", connection, request));
  FakeHttpResponse response;
  // Control requests never take a script, so a script waiting for another request isn't used up by
  // them.
  if (auto script = control ? std::nullopt : state.take_http_script(request)) {
    if (script->delay.count() > 0 && !state.pause(script->delay)) return false;
    if (script->drop) return false;
    // A script that passes through still applies its delay, after which the real route answers.
    response = script->passes_through() ? route_answer(state, request) : scripted_answer(*script);
  } else {
    response = route_answer(state, request);
  }
  http::response<http::string_body> answer{static_cast<http::status>(response.status), raw.version()};
  for (const auto& [name, value] : response.headers) answer.set(name, value);
  answer.body() = std::move(response.body);
  answer.keep_alive(raw.keep_alive());
  // Sets the length header from the body, so it has to come after the body is in place.
  answer.prepare_payload();
  error_code ec;
  http::write(socket, answer, ec);
  return !ec && raw.keep_alive();
}

// The text of the next message, or nothing when the client closed or broke off.
std::optional<std::string> read_message(websocket::stream<tcp::socket>& ws, beast::flat_buffer& buffer) {
  error_code ec;
  ws.read(buffer, ec);
  if (ec) return std::nullopt;
  std::string text = beast::buffers_to_string(buffer.data());
  // The read appends to the buffer, so without this the next message would come back with the old
  // text in front of it.
  buffer.consume(buffer.size());
  return text;
}

// Sends one scripted frame synchronously; false when the session ends with it.
bool send_frame_now(OnlineFake::State& state, websocket::stream<tcp::socket>& ws, beast::flat_buffer& buffer,
                    const FrameScript& frame) {
  error_code ec;
  switch (frame.kind) {
    case FrameScript::Kind::Json:
      ws.text(true);
      ws.write(asio::buffer(frame.json.dump()), ec);
      return !ec;
    case FrameScript::Kind::Text:
      ws.text(true);
      ws.write(asio::buffer(frame.text), ec);
      return !ec;
    case FrameScript::Kind::Binary:
      ws.binary(true);
      ws.write(asio::buffer(frame.text), ec);
      return !ec;
    // Written to the TCP socket beneath the WebSocket layer, so the client receives exactly these
    // bytes with no frame header added.
    case FrameScript::Kind::Raw:
      asio::write(ws.next_layer(), asio::buffer(frame.text), ec);
      return !ec;
    // The socket is closed with no close frame, which the client sees as a broken connection;
    // Close below goes through the WebSocket closing handshake.
    case FrameScript::Kind::Drop:
      ws.next_layer().close(ec);
      return false;
    case FrameScript::Kind::Close:
      ws.close(websocket::close_reason{}, ec);
      return false;
    // Messages that arrive during the silence are thrown away and don't enter the log.
    case FrameScript::Kind::Silence:
      // Until the client gives up (or the fake stops).
      while (read_message(ws, buffer)) {
      }
      (void)state;
      return false;
  }
  return false;
}

}  // namespace

// Builds the regular message and then applies the script's changes: a null member removes the
// field and any other value replaces or adds it. With {"bearer": null, "expiresInMs": 1000} the
// message has no bearer and expires after 1000 ms.
json authenticated_message(const SessionScript& script, const std::string& uuid, const json& capabilities) {
  json message{{"type", "authenticated"},
               {"uuid", uuid},
               {"bearer", random_hex(64)},
               {"capabilities", capabilities},
               {"expiresInMs", 300000}};
  for (const auto& [key, value] : script.authenticated.items()) {
    if (value.is_null()) {
      message.erase(key);
    } else {
      message[key] = value;
    }
  }
  return message;
}

// Takes the bearer from the finished message, because a script may have replaced it. If it was
// removed or isn't a string, nothing is issued. The capabilities come from the argument, so a
// script that changes them in the message doesn't change what is stored for the player.
void issue_bearer(OnlineFake::State& state, const std::string& username, const std::string& uuid, const json& message,
                  const json& capabilities) {
  const auto bearer = message.find("bearer");
  if (bearer == message.end() || !bearer->is_string()) return;
  FakePlayer player{username, uuid, bearer->get<std::string>(), {}};
  for (const auto& capability : capabilities) {
    if (capability.is_string()) player.capabilities.push_back(capability.get<std::string>());
  }
  const std::scoped_lock lock(state.mutex);
  state.issued.push_back(player);
  state.by_bearer[player.bearer] = player;
}

namespace {

// The live phase: every message read and logged, pings answered, frames the
// fake pushes written in order, all on this connection's io_context.
void run_live_session(OnlineFake::State& state, asio::io_context& io, websocket::stream<tcp::socket>& ws,
                      beast::flat_buffer& buffer, std::uint64_t connection, bool answer_pings,
                      const std::optional<LinkPeer>& link_peer) {
  // A WebSocket stream allows one outstanding write at a time. Frames wait here while writing is
  // true, and each completed write starts the next.
  std::deque<FrameScript> outgoing;
  bool writing = false;
  bool ended = false;
  std::function<void()> write_next;
  // May be called more than once for a connection: closing the socket makes the pending read fail,
  // and its handler calls end again. The ended flag keeps the first reason as the one close event
  // in the log.
  const auto end = [&](std::string how) {
    if (ended) return;
    ended = true;
    LoggedEvent event;
    event.kind = "close";
    event.connection = connection;
    event.body = std::move(how);
    state.record(std::move(event));
    error_code ignored;
    ws.next_layer().close(ignored);
  };
  write_next = [&] {
    if (writing || outgoing.empty() || ended) return;
    const FrameScript frame = outgoing.front();
    outgoing.pop_front();
    // Each completion handler carries a copy, since this lambda is gone when the write finishes.
    // What it refers to lives in run_live_session, which stays in io.run until then.
    const auto written = [&](error_code ec, std::size_t) {
      writing = false;
      if (ec) return end("write failed");
      write_next();
    };
    writing = true;
    switch (frame.kind) {
      case FrameScript::Kind::Json:
      case FrameScript::Kind::Text: {
        // async_write doesn't copy the data, so the handler holds the shared string and keeps it
        // alive until the write is done. The binary and raw cases below do the same.
        auto text =
            std::make_shared<std::string>(frame.kind == FrameScript::Kind::Json ? frame.json.dump() : frame.text);
        ws.text(true);
        ws.async_write(asio::buffer(*text), [text, written](error_code ec, std::size_t n) { written(ec, n); });
        return;
      }
      case FrameScript::Kind::Binary: {
        auto bytes = std::make_shared<std::string>(frame.text);
        ws.binary(true);
        ws.async_write(asio::buffer(*bytes), [bytes, written](error_code ec, std::size_t n) { written(ec, n); });
        return;
      }
      case FrameScript::Kind::Raw: {
        auto bytes = std::make_shared<std::string>(frame.text);
        asio::async_write(ws.next_layer(), asio::buffer(*bytes),
                          [bytes, written](error_code ec, std::size_t n) { written(ec, n); });
        return;
      }
      // writing stays true until the close completes, so no queued frame is started after the
      // close frame.
      case FrameScript::Kind::Close:
        ws.async_close(websocket::close_reason{}, [&](error_code) {
          writing = false;
          end("closed by the fake");
        });
        return;
      // Both kinds close the socket at once in the live phase, whereas send_frame_now meets
      // Silence by reading on until the client leaves.
      case FrameScript::Kind::Drop:
      case FrameScript::Kind::Silence:
        writing = false;
        end("dropped by the fake");
        return;
    }
  };
  // Nothing locks outgoing or writing, so this must run on the thread that runs this connection's
  // io_context.
  const auto send = [&](const FrameScript& frame) {
    outgoing.push_back(frame);
    write_next();
  };
  std::function<void()> read_next = [&] {
    ws.async_read(buffer, [&](error_code ec, std::size_t) {
      // A close frame from the client and a broken connection are told apart in the log. If the
      // fake ended the session first, end ignores this call.
      if (ec) return end(ec == websocket::error::closed ? "close frame" : "dropped");
      LoggedEvent event;
      event.kind = "message";
      event.connection = connection;
      event.body = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      // Parsed before the event is recorded, because record takes the event by move.
      const json message = json::parse(event.body, nullptr, false);
      state.record(std::move(event));
      // The json default lets "type" hold any JSON type and simply compare unequal; with a string
      // default, a number there would throw.
      if (answer_pings && message.is_object() && message.value("type", json()) == "ping") {
        send(FrameScript{FrameScript::Kind::Json, json{{"type", "pong"}}, {}});
      }
      // When the link script answers false, no further read is started, and io.run returns once
      // the writes under way are finished.
      if (link_peer && !answer_link_message(state, *link_peer, message, send)) return;
      read_next();
    });
  };
  std::vector<FrameScript> queued;
  {
    const std::scoped_lock lock(state.mutex);
    if (state.stopping) {
      state.live.erase(connection);
      return;
    }
    // serve_session created this entry before sending its answer, and frames pushed since then are
    // in live.queued. They are taken out under the same lock that publishes io and send, so that
    // none is left behind in the queue.
    auto& live = state.live[connection];
    queued.swap(live.queued);
    live.io = &io;
    live.send = send;
  }
  for (const auto& frame : queued) send(frame);
  read_next();
  // run returns at once on a context that is marked stopped, so restart clears that mark first.
  io.restart();
  io.run();
  const std::scoped_lock lock(state.mutex);
  // The stored send refers to local variables of this function, so the entry has to go before it
  // returns.
  state.live.erase(connection);
}

// Runs the handshake in a fixed order: upgrade, challenge, the client's authenticate message,
// lookup of its join, answer, live phase. A session script can refuse the upgrade, delay the
// challenge or replace single frames. This part reads and writes synchronously; only
// run_live_session works asynchronously.
void serve_session(OnlineFake::State& state, asio::io_context& io, tcp::socket socket,
                   const http::request<http::string_body>& upgrade, std::uint64_t connection) {
  const FakeHttpRequest request = to_fake_request(upgrade);
  state.record(logged("handshake", connection, request));
  const SessionScript script = state.take_session_script();
  if (script.upgradeStatus) {
    // Refuses with a plain HTTP answer in place of the upgrade and marks the connection as
    // closing.
    http::response<http::string_body> refusal{static_cast<http::status>(*script.upgradeStatus), upgrade.version()};
    refusal.keep_alive(false);
    refusal.prepare_payload();
    error_code ignored;
    http::write(socket, refusal, ignored);
    return;
  }
  websocket::stream<tcp::socket> ws(std::move(socket));
  error_code ec;
  ws.accept(upgrade, ec);
  if (ec) return;
  beast::flat_buffer buffer;
  if (script.delay.count() > 0 && !state.pause(script.delay)) return;

  // Fresh for each session. The client passes it as serverId to the join route, and the lookup
  // below finds the join under it. A scripted challenge replaces the frame but not this value.
  const std::string server_id = random_hex(40);
  const FrameScript challenge = script.challenge.value_or(
      FrameScript{FrameScript::Kind::Json, json{{"type", "challenge"}, {"serverId", server_id}}, {}});
  if (!send_frame_now(state, ws, buffer, challenge)) return;

  const auto authenticate = read_message(ws, buffer);
  if (!authenticate) return;
  {
    LoggedEvent event;
    event.kind = "message";
    event.connection = connection;
    event.body = *authenticate;
    state.record(std::move(event));
  }
  const json message = json::parse(*authenticate, nullptr, false);
  // Anything but an array counts as asking for no capabilities.
  json capabilities = message.is_object() && message.contains("capabilities") ? message["capabilities"] : json::array();
  if (!capabilities.is_array()) capabilities = json::array();
  {
    // The service's grants for every player, beside what the client asked for.
    const std::scoped_lock lock(state.mutex);
    for (const auto& extra : state.granted_extra) {
      // Avoids duplicates: a client asking for ["a"] with "a" and "b" granted ends up with
      // ["a","b"].
      if (std::ranges::find(capabilities, json(extra)) == capabilities.end()) capabilities.push_back(extra);
    }
  }
  const std::string username = message.is_object() ? message.value("username", std::string()) : std::string();

  std::optional<JoinRecord> joined;
  // A player without an entry in state.linked counts as linked.
  bool linked = true;
  {
    const std::scoped_lock lock(state.mutex);
    // Looked up once, after the authenticate message has arrived, so the client's join must have
    // gone through before it sends that message.
    if (auto found = state.joins.find(server_id); found != state.joins.end()) joined = found->second;
    if (joined) {
      if (auto flag = state.linked.find(joined->uuid); flag != state.linked.end()) linked = flag->second;
    }
  }

  json answer;
  // A scripted answer replaces the whole outcome: answer stays null and no bearer is issued, even
  // if the frame itself says "authenticated".
  if (script.answer) {
    if (!send_frame_now(state, ws, buffer, *script.answer)) return;
  } else if (!joined) {
    answer = json{{"type", "error"}, {"code", "AUTH_FAILED"}, {"message", "no join for this challenge"}};
  } else if (script.unlinked || !linked) {
    answer = json{{"type", "unlinked"}, {"uuid", joined->uuid}};
  } else {
    answer = authenticated_message(script, joined->uuid, capabilities);
    // Registered before the message is sent, so the client can use the bearer as soon as it
    // receives it.
    issue_bearer(state, username, joined->uuid, answer, capabilities);
  }
  // Set only for a player who has joined but isn't linked. Its presence makes the live phase pass
  // each message to answer_link_message.
  std::optional<LinkPeer> link_peer;
  if (!script.answer && joined && (script.unlinked || !linked))
    link_peer = LinkPeer{username, joined->uuid, capabilities};
  {
    // Open from here on: frames pushed before the live phase runs wait for it.
    const std::scoped_lock lock(state.mutex);
    state.live.try_emplace(connection);
  }
  if (!answer.is_null() && !send_frame_now(state, ws, buffer, FrameScript{FrameScript::Kind::Json, answer, {}})) {
    const std::scoped_lock lock(state.mutex);
    // run_live_session normally removes the entry, but it isn't reached when the answer can't be
    // sent.
    state.live.erase(connection);
    return;
  }
  run_live_session(state, io, ws, buffer, connection, script.answerPings, link_peer);
}

}  // namespace

// Serves requests one after another until a read fails, answer_http returns false or the
// connection becomes a WebSocket session. A session takes over the socket, so the loop ends after
// it.
void serve_connection(OnlineFake::State& state, asio::io_context& io, tcp::socket socket, std::uint64_t connection) {
  // Saved now because the socket may be moved into serve_session, after which it no longer gives
  // this number for the clean-up at the end.
  const int fd = socket.native_handle();
  // Shared by all requests on the connection: a read may fetch bytes of the next request, and they
  // must still be there for the next round.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser handles a single message, so each request gets its own.
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    error_code ec;
    http::read(socket, buffer, parser, ec);
    if (ec) break;
    auto request = parser.release();
    // Compares only the start of the target, so the session path with a query such as "?x=1" is
    // accepted too.
    if (websocket::is_upgrade(request) &&
        std::string_view(request.target().data(), request.target().size()).starts_with(kSessionPath)) {
      serve_session(state, io, std::move(socket), request, connection);
      break;
    }
    if (!answer_http(state, socket, request, connection)) break;
  }
  const std::scoped_lock lock(state.mutex);
  std::erase(state.open_fds, fd);
}

}  // namespace tesk::test::online
