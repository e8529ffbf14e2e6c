#pragma once
// The one authenticated session with the online service, shared by the capes
// and the community: a WebSocket on which the player proves through the game's
// session server that the account is theirs, the bearer the service grants,
// the session's own HTTP client and the keep-alive thread that holds the
// WebSocket open. At most one session lives in the process (in Core), with a
// short memo of failed attempts for the callers that waited on them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capes/online_endpoints.h"
#include "capes/online_socket.h"
#include "core/errors.h"
#include "core/guarded.h"
#include "core/url_policy.h"

namespace tesk::accounts {
struct Account;
}
namespace tesk::core {
class HttpClient;
}

namespace tesk::capes {

using SteadyTime = std::chrono::steady_clock::time_point;

// The monotonic clock of every session deadline (lifetime, reuse margin,
// ping interval, idle limit); tests move it by hand.
class SessionClock {
 public:
  virtual ~SessionClock() = default;
  [[nodiscard]] virtual SteadyTime now() const = 0;
};
using SessionClockPtr = std::shared_ptr<const SessionClock>;
[[nodiscard]] SessionClockPtr steady_session_clock();

// Who connects.
struct OnlineIdentity {
  std::string name;         // sent as "username"
  std::string uuid;         // dashed lower case, as normalize_player_uuid makes it
  std::string accessToken;  // the Minecraft access token, for the join

  friend bool operator==(const OnlineIdentity&, const OnlineIdentity&) = default;
};

enum class SessionErrorKind { Refused, AuthFailed, RateLimited, Unavailable };

struct SessionError {
  SessionErrorKind kind = SessionErrorKind::Unavailable;
  std::uint64_t retryAfter = 0;  // seconds; RateLimited only
  std::string reason;            // English, for tests and logs; never holds a token

  friend bool operator==(const SessionError&, const SessionError&) = default;
};

template <class T>
using SessionResult = std::expected<T, SessionError>;

[[nodiscard]] SessionError session_unavailable(std::string reason);

// Removes every "-", lower-cases ASCII letters; the rest must be 32 hex
// digits, answered as 8-4-4-4-12 groups. Nothing otherwise.
[[nodiscard]] std::optional<std::string> normalize_player_uuid(std::string_view text);
// Nothing when the account's uuid does not normalise (offline accounts: "0").
[[nodiscard]] std::optional<OnlineIdentity> online_identity(const accounts::Account& account);

// Exactly 40 characters, each 0-9, a-f or A-F.
[[nodiscard]] bool check_server_id(std::string_view server_id);

// Runs the body on a thread of its own that nobody joins; false when the
// system refused to start one.
[[nodiscard]] bool start_detached_thread(std::function<void()> body);

// The seams of the session: where the services are, the clock, the timeouts
// and how the keep-alive thread starts. The defaults are the launcher's.
struct OnlineServices {
  // Read at every connection attempt and join.
  std::function<OnlineEndpoints()> endpoints = online_endpoints_from_env;
  SessionClockPtr clock = steady_session_clock();
  std::chrono::milliseconds connect_timeout{8000};     // per address
  std::chrono::milliseconds handshake_timeout{12000};  // every read and write before the session starts
  std::chrono::milliseconds request_timeout{25000};    // each request of the session's client
  // Starts the keep-alive thread.
  std::function<bool(std::function<void()>)> start_thread = start_detached_thread;
};

// The online base URL: the endpoints' online_base through the URL policy.
[[nodiscard]] SessionResult<core::ParsedUrl> online_base_url(const OnlineServices& services);

// The result of a successful connect_online_session, owned by the caller.
struct ConnectedSocket {
  OnlineSocketPtr websocket;
  core::ParsedUrl baseUrl;
  SocketPeer peer;
  // The last JSON object received: "authenticated" or "unlinked", with the
  // identity's uuid. The link worker puts a later "authenticated" here.
  nlohmann::json message;
};

// What the keep-alive thread and the session's holders share.
struct SessionLiveness;

// One authenticated session. Nothing changes after creation except the last
// use and the two flags; references stay valid after the session is closed
// or replaced (their requests still carry the bearer).
class OnlineSession {
 public:
  OnlineSession(std::string uuid, std::string api_base, std::string bearer, std::vector<std::string> capabilities,
                SteadyTime expires_at, std::shared_ptr<const core::HttpClient> client,
                std::shared_ptr<SessionLiveness> liveness);
  ~OnlineSession();
  OnlineSession(const OnlineSession&) = delete;
  OnlineSession& operator=(const OnlineSession&) = delete;

  [[nodiscard]] const std::string& uuid() const { return uuid_; }
  [[nodiscard]] const std::string& api_base() const { return apiBase_; }  // no trailing "/"
  [[nodiscard]] const std::string& bearer() const { return bearer_; }     // 64 hex digits, as received
  [[nodiscard]] const std::vector<std::string>& capabilities() const { return capabilities_; }
  [[nodiscard]] bool has_capability(std::string_view name) const;  // exact comparison
  [[nodiscard]] SteadyTime expires_at() const { return expiresAt_; }
  [[nodiscard]] const core::HttpClient& client() const { return *client_; }

  [[nodiscard]] SteadyTime last_used() const;
  [[nodiscard]] bool stopped() const;
  [[nodiscard]] bool alive() const;  // false once the keep-alive thread has ended
  // Asks the keep-alive thread to close the WebSocket (within about 400 ms).
  void stop() const;

 private:
  friend void touch_session(const OnlineSession& session);

  std::string uuid_;
  std::string apiBase_;
  std::string bearer_;
  std::vector<std::string> capabilities_;
  SteadyTime expiresAt_;
  std::shared_ptr<const core::HttpClient> client_;
  std::shared_ptr<SessionLiveness> liveness_;
};

using SessionHandle = std::shared_ptr<const OnlineSession>;

// One entry of the failure memo.
struct SessionFailure {
  SessionError error;
  std::string uuid;
  std::string accessToken;
  std::uint64_t attempt = 0;
};

// Core's part for the session: at most one current session and at most four
// remembered failures under one lock, held through a whole connection attempt
// so that concurrent callers wait and then share its outcome.
class OnlineSessions {
 public:
  explicit OnlineSessions(OnlineServices services = {});
  OnlineSessions(const OnlineSessions&) = delete;
  OnlineSessions& operator=(const OnlineSessions&) = delete;

  // Set before the first session is asked for (tests); not thread-safe.
  void set_services(OnlineServices services);
  [[nodiscard]] const OnlineServices& services() const { return services_; }

  // For tests and diagnostics; each takes the lock.
  [[nodiscard]] SessionHandle current();
  [[nodiscard]] std::vector<SessionFailure> failures();
  [[nodiscard]] std::uint64_t attempts() const { return attempts_.load(); }

 private:
  struct Slot {
    std::vector<SessionFailure> failures;  // oldest first, at most 4
    SessionHandle current;
  };

  friend SessionResult<SessionHandle> online_session(OnlineSessions& sessions, const OnlineIdentity& identity);
  friend void install_online_session(OnlineSessions& sessions, SessionHandle session);
  friend void close_online_session(OnlineSessions& sessions);

  OnlineServices services_;
  core::Guarded<Slot> slot_{core::LockRank::Online};
  std::atomic<std::uint64_t> attempts_{0};
};

// Capability names.
inline constexpr std::string_view kCapeLibraryCapability = "cape_library_v1";
inline constexpr std::string_view kAccountLinkCapability = "account_link_v1";

// Get-or-create: the current session when it is the identity's, alive, not
// stopped and not expiring within 30 s (touched); a failure remembered from an
// attempt that ran while this caller waited; otherwise a new connection with
// ["cape_library_v1"]. An "unlinked" answer is Refused.
[[nodiscard]] SessionResult<SessionHandle> online_session(OnlineSessions& sessions, const OnlineIdentity& identity);

// Passes an error unchanged and a session only when it was granted
// "cape_library_v1"; otherwise Unavailable (the session stays current).
[[nodiscard]] SessionResult<SessionHandle> require_cape_library(SessionResult<SessionHandle> result);

// The handshake: the WebSocket on "/v1/community/session", the challenge, the
// session server's join, the authenticate message, and an "authenticated" or
// "unlinked" answer for the identity's uuid. Used by online_session and by
// the community link flow.
[[nodiscard]] SessionResult<ConnectedSocket> connect_online_session(const OnlineServices& services,
                                                                    const OnlineIdentity& identity,
                                                                    std::span<const std::string> capabilities);

// Builds the session from a socket whose message is "authenticated" (bearer,
// capabilities, lifetime), gives it its own HTTP client and starts its
// keep-alive thread. On failure the socket is closed.
[[nodiscard]] SessionResult<SessionHandle> start_online_session(const OnlineServices& services, const std::string& uuid,
                                                                ConnectedSocket socket);

// Makes the session current and forgets every remembered failure; a replaced
// session is stopped.
void install_online_session(OnlineSessions& sessions, SessionHandle session);
// Takes the current session out and stops it; the memo stays.
void close_online_session(OnlineSessions& sessions);

// Last use = now, on the session's clock.
void touch_session(const OnlineSession& session);

// The cape side's message keys: "cape.notAllowed", "cape.loginExpired",
// "cape.rateLimited" (with the seconds), "cape.unavailable".
[[nodiscard]] core::CommandError cape_session_error(const SessionError& error);

}  // namespace tesk::capes
