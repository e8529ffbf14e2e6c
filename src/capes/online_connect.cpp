// The session's handshake: the WebSocket, the challenge, the game session
// server's join, "authenticate" and the service's answer.

#include <string>

#include "capes/online.h"
#include "capes/online_messages.h"
#include "capes/online_socket_open.h"
#include "core/http_client.h"
#include "core/try.h"

namespace tesk::capes {
namespace {

using nlohmann::json;

// Text without a match stays as it is, so the caller can try both schemes without testing which
// one is there.
void replace_first(std::string& text, std::string_view from, std::string_view to) {
  if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

// The base without its trailing "/", on the WebSocket scheme, and the session's path.
std::string websocket_url_text(const core::ParsedUrl& base) {
  std::string text = base.text;
  while (!text.empty() && text.back() == '/') text.pop_back();
  replace_first(text, "https://", "wss://");
  replace_first(text, "http://", "ws://");
  return text + std::string(kSessionPath);
}

// Messages until a text message arrives, as JSON; binary messages are skipped.
SessionResult<json> read_json_message(OnlineSocket& socket) {
  for (;;) {
    auto frame = socket.read();
    switch (frame.kind) {
      case FrameKind::Text:
        return parse_session_message(frame.text);
      case FrameKind::Skipped:
        // Continues the outer loop, so a skipped message leads to another read; every other kind
        // of frame returns.
        continue;
      case FrameKind::Closed:
        return std::unexpected(session_unavailable("the service closed the connection"));
      case FrameKind::TimedOut:
        return std::unexpected(session_unavailable("the service did not answer in time"));
      case FrameKind::Failed:
        // For a failed read the frame's text holds the cause, not a message.
        return std::unexpected(session_unavailable("reading from the service failed: " + frame.text));
    }
  }
}

// Proves to the game's session server that the player owns the account.
SessionResult<void> session_join(const OnlineServices& services, const OnlineIdentity& identity,
                                 std::string_view server_id) {
  // The URL is checked before the request body is built, as that body is made from the player's
  // identity.
  auto url = core::check_url_allowed(services.endpoints().join_url);
  if (!url) return std::unexpected(session_unavailable("the join URL is not allowed"));
  core::HttpRequest request;
  request.method = "POST";
  request.url = url->text;
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = join_request_body(identity, server_id);
  core::HttpStreamHandler ignore_body;
  // The status alone decides the outcome, so the answer's body is dropped as it arrives.
  ignore_body.on_data = [](std::string_view) { return true; };
  const auto answer = core::http_client().stream(request, ignore_body);
  if (!answer) return std::unexpected(session_unavailable("the session server did not answer"));
  if (answer->status >= 200 && answer->status <= 299) return {};
  // Only these two count as a refused login, which the cape side shows as "cape.loginExpired". A
  // 429 or 500 says nothing about the token and stays Unavailable.
  if (answer->status == 401 || answer->status == 403) {
    return std::unexpected(SessionError{SessionErrorKind::AuthFailed, 0, "the session server refused the join"});
  }
  return std::unexpected(session_unavailable("the session server answered HTTP " + std::to_string(answer->status)));
}

}  // namespace

// Runs the handshake in its fixed order, where each step needs the one before: the challenge gives
// the server id, the join uses it, and authenticate goes out only once the join succeeded. Any
// failure returns at once and the local socket handle is released.
SessionResult<ConnectedSocket> connect_online_session(const OnlineServices& services, const OnlineIdentity& identity,
                                                      std::span<const std::string> capabilities) {
  auto base = TESK_TRY(online_base_url(services));
  const auto websocket_url = core::parse_url(websocket_url_text(base));
  if (!websocket_url) return std::unexpected(session_unavailable("the online URL gives no WebSocket URL"));

  auto socket = TESK_TRY(open_online_socket(*websocket_url, {services.connect_timeout, services.handshake_timeout}));
  auto& websocket = *socket;

  auto challenge = TESK_TRY(read_json_message(websocket));
  auto server_id = TESK_TRY(read_challenge(challenge));
  TESK_TRY(session_join(services, identity, server_id));

  if (!websocket.send_text(authenticate_message(identity.name, capabilities))) {
    return std::unexpected(session_unavailable("sending authenticate failed"));
  }
  auto answer = TESK_TRY(read_json_message(websocket));
  // Both "authenticated" and "unlinked" can pass this check, so callers must look at the returned
  // message before treating the player as signed in.
  TESK_TRY(check_auth_answer(answer, identity.uuid));

  // Read before the socket is moved into the result.
  SocketPeer peer = websocket.peer();
  return ConnectedSocket{std::move(socket), std::move(base), std::move(peer), std::move(answer)};
}

}  // namespace tesk::capes
