#pragma once
// A loopback stand-in for the online service, the game session server's join
// call and the game's texture host, all on one port of 127.0.0.1: the
// WebSocket session (challenge, authenticate, pings, frames the service sends
// on its own), HTTP routes that features add, a scripted mode for failures
// and a log of everything that arrived. Tests start it in-process; the
// executable tesk-online-fake serves the same over its control routes.
//
// Adding routes: a feature writes one install function that calls route()
// (and, for state of its own, keeps it in a shared_ptr its handlers capture
// and clears it in on_reset()); fake_routes.cpp lists every install function
// so that the executable serves them all.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::test::online {

struct FakeHttpRequest {
  std::string method{};
  std::string target;  // path and query as sent
  std::string path;
  std::string query;                           // without "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  // The query's value for the name (not percent-decoded), if present.
  [[nodiscard]] std::optional<std::string> query_value(std::string_view name) const;
};

struct FakeHttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  [[nodiscard]] static FakeHttpResponse json(int status, const nlohmann::json& body);
  [[nodiscard]] static FakeHttpResponse bytes(int status, std::string body, std::string content_type);
  // {"code": code} plus retryAfter when given: the service's refusal.
  [[nodiscard]] static FakeHttpResponse error(int status, std::string_view code,
                                              std::optional<std::int64_t> retry_after = std::nullopt);
  [[nodiscard]] static FakeHttpResponse empty(int status);
};

// A player as the fake knows them after the handshake.
struct FakePlayer {
  std::string name;
  std::string uuid;  // dashed lower case
  std::string bearer;
  std::vector<std::string> capabilities;
};

// What a route handler is given.
struct RouteCall {
  const FakeHttpRequest& request;
  std::map<std::string, std::string> params;  // the ":name" segments of the route's pattern
  std::optional<FakePlayer> player{};         // the session the request's bearer belongs to
};

using RouteHandler = std::function<FakeHttpResponse(const RouteCall&)>;

// Whether a route wants the session's bearer: without a known one the fake
// answers 401 {"code":"UNAUTHORIZED"} before the handler runs.
enum class RouteAuth { None, Session };

// One scripted answer for HTTP requests. Matches by method (empty: any) and
// path pattern (":name" segments, or "*" for any path); answers `times`
// matching requests (0: every one until reset) before the route would.
struct HttpScript {
  std::string method{};
  std::string path = "*";
  int times = 1;
  std::chrono::milliseconds delay{0};  // before answering (or before dropping)
  bool drop = false;                   // close the connection without an answer
  std::optional<int> status{};         // with `code`/`body`; alone: an empty body
  std::optional<std::string> code{};   // body {"code": code[, "retryAfter"]}
  std::optional<std::int64_t> retryAfter{};
  std::optional<std::string> body{};           // body bytes as given
  std::optional<std::size_t> oversizeBytes{};  // body of this many "x" bytes, status 200 unless given
  // Only delay, then let the route answer (no status, code, body or size given).
  [[nodiscard]] bool passes_through() const;
};

// One frame the fake's WebSocket side sends in place of its own.
struct FrameScript {
  enum class Kind {
    Json,     // `json` written compactly as a text frame
    Text,     // `text` as a text frame, whatever it holds
    Binary,   // `text` as a binary frame
    Raw,      // `text` written raw onto the TCP stream (broken frames)
    Drop,     // close the TCP connection without a close frame
    Close,    // a WebSocket close frame
    Silence,  // send nothing and wait until the client gives up
  };
  Kind kind = Kind::Json;
  nlohmann::json json{};
  std::string text{};
};

// Scripts the next `times` WebSocket sessions (0: every one until reset).
struct SessionScript {
  int times = 1;
  std::optional<int> upgradeStatus{};      // answer the upgrade with this HTTP status instead
  std::chrono::milliseconds delay{0};      // before the challenge
  std::optional<FrameScript> challenge{};  // instead of {"type":"challenge","serverId":...}
  std::optional<FrameScript> answer{};     // instead of the answer to "authenticate"
  // Members put into the "authenticated" answer over the fake's own ones
  // ("uuid", "bearer", "capabilities", "expiresInMs"); null removes one.
  nlohmann::json authenticated = nlohmann::json::object();
  bool unlinked = false;    // answer {"type":"unlinked","uuid":...}
  bool answerPings = true;  // {"type":"pong"} to every ping
};

// One frame of the fake's side of a link conversation, the answer to a link
// request ("link_code_preview" or "link_code_confirm") on a session that
// ended its handshake "unlinked".
struct LinkStep {
  enum class Kind {
    Preview,        // {"type":"link_code_preview", "code", "accountHint"} and `fields`
    LinkResult,     // {"type":"link_result", "accountHint", "linked": true} and `fields`
    Authenticated,  // as the handshake's answer; the player counts as linked from now on
    Error,          // {"type":"error"} and `fields` ("code", "message", "retryAfter")
    Silence,        // nothing at all
    Close,          // a close frame: the conversation ends
  };
  Kind kind = Kind::Preview;
  nlohmann::json fields = nlohmann::json::object();  // put over the message's members; null removes one
  // The "requestId" sent back: the request's own (nothing given), this text,
  // or none at all (null).
  std::optional<nlohmann::json> requestId{};
};

// The account hint of the fake's default answers.
inline constexpr std::string_view kFakeAccountHint = "site-player";

// One entry of the request log.
struct LoggedEvent {
  std::string kind;              // "handshake", "message", "close", "request"
  std::uint64_t connection = 0;  // one number per TCP connection
  std::string method{};          // requests and handshakes
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;
  std::string body;  // request body or message text
  std::optional<std::string> idempotencyKey{};
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();  // when it was logged
};

class OnlineFake {
 public:
  // Listens on 127.0.0.1 (port 0: the kernel picks) and serves at once.
  explicit OnlineFake(std::uint16_t port = 0);
  ~OnlineFake();
  OnlineFake(const OnlineFake&) = delete;
  OnlineFake& operator=(const OnlineFake&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // "http://127.0.0.1:<port>", and with a path appended.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::string url(std::string_view path) const;
  // The session server's join ("/session/minecraft/join") and the texture base (the base URL).
  [[nodiscard]] std::string join_url() const;
  [[nodiscard]] std::string texture_base() const;

  // Routes: exact method and a pattern whose "/:name" segments match any one
  // segment; a later route for the same pair replaces the earlier. Unrouted
  // requests get 404 {"code":"NOT_FOUND"}.
  void route(std::string method, std::string pattern, RouteHandler handler, RouteAuth auth = RouteAuth::Session);
  // Runs after the fake forgets its state (reset()); features clear theirs here.
  void on_reset(std::function<void()> hook);

  // Players the join accepts: once one is added, a join must name a known
  // uuid with its access token (else 403). Without any, every join is accepted.
  void add_player(std::string name, std::string uuid, std::string access_token);
  // A player whose session is answered "unlinked".
  void set_linked(const std::string& uuid, bool linked);
  // The answer of the join call (200 to 299 joins; 204 by default).
  void set_join_status(int status);
  // Capabilities every later session is granted beside the ones its client
  // offered (the community's, which the launcher never offers itself).
  void grant_capabilities(std::vector<std::string> capabilities);
  // A picture served at "/texture/<hash>".
  void add_texture(std::string hash, std::string bytes);

  void script(HttpScript script);
  void script(SessionScript script);
  // The answer to the next link request of that type ("link_code_preview" or
  // "link_code_confirm"); queued answers are used in order. Without one the
  // fake answers a preview with Preview and a confirm with LinkResult and
  // then Authenticated.
  void script_link(std::string request_type, std::vector<LinkStep> steps);

  // Frames sent on every open session, as the service sends them on its own.
  void push(const FrameScript& frame);
  // Closes every open session from the service's side (close frame, or a drop).
  void close_sessions(bool with_close_frame = true);

  // Forgets scripts, players, textures, sessions' bearers, the log and every
  // feature's state; open connections are closed.
  void reset();

  [[nodiscard]] std::vector<LoggedEvent> log() const;
  [[nodiscard]] std::size_t count(std::string_view kind) const;  // log entries of that kind
  [[nodiscard]] std::size_t count_requests(std::string_view method, std::string_view pattern) const;
  [[nodiscard]] std::size_t open_sessions() const;  // WebSockets past the handshake and not closed
  // Bearer of the players' sessions issued so far, newest last.
  [[nodiscard]] std::vector<FakePlayer> sessions() const;
  // Makes every issued bearer unknown, so session routes answer 401.
  void forget_bearers();

  // Stops listening, closes every connection and joins every thread; also
  // done by the destructor.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Matches "/a/:id/b" against "/a/x/b"; "*" matches every path.
[[nodiscard]] std::optional<std::map<std::string, std::string>> match_route(std::string_view pattern,
                                                                            std::string_view path);

// Every feature's routes, as the executable serves them (fake_routes.cpp).
void install_feature_routes(OnlineFake& fake);

}  // namespace tesk::test::online
