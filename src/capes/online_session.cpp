// The session record, its keep-alive thread and the process-wide registry
// with its get-or-create rule and failure memo.

#include <algorithm>
#include <mutex>
#include <utility>

#include "capes/online.h"
#include "capes/online_messages.h"
#include "core/ascii.h"
#include "core/http_client.h"
#include "core/try.h"

namespace tesk::capes {

using namespace std::chrono_literals;

// Shared by the session and its keep-alive thread, each through a shared_ptr, so it outlives
// whichever goes first. The mutex guards lastUsed; stop carries the wish to end to the thread, and
// alive carries the thread's end back.
struct SessionLiveness {
  SessionLiveness(SessionClockPtr session_clock, SteadyTime now) : clock(std::move(session_clock)), lastUsed(now) {}

  const SessionClockPtr clock;
  mutable std::mutex mutex;
  SteadyTime lastUsed;
  std::atomic<bool> stop{false};
  std::atomic<bool> alive{true};

  [[nodiscard]] SteadyTime last_used() const {
    const std::scoped_lock lock(mutex);
    return lastUsed;
  }
};

namespace {

// A session this close to its expiry is not handed out again, which leaves time for the request it
// is wanted for: with 25 s left a new one is opened, with 31 s left it is reused.
constexpr auto kReuseMargin = 30s;
constexpr auto kPingInterval = 30s;
constexpr auto kIdleLimit = 40s;
constexpr std::size_t kMemoSize = 4;
constexpr std::string_view kPingMessage = R"({"type":"ping"})";

// Holds the WebSocket open: a ping every 30 s, a close when asked or after
// more than 40 s without use, an end when the service closes or the network
// breaks. Every pass waits at most the socket's read timeout. The ping clock
// starts with the session, not whenever the new thread first runs.
void session_keepalive_loop(const std::shared_ptr<OnlineSocket>& socket, const std::shared_ptr<SessionLiveness>& live,
                            SteadyTime started) {
  auto last_ping = started;
  for (;;) {
    // The flag is looked at once per pass, so after stop() the close may have to wait for a socket
    // read to run out first.
    if (live->stop.load()) {
      socket->close();
      break;
    }
    const auto now = live->clock->now();
    // Pings do not touch lastUsed, so they cannot keep an unused session open: it is pinged at 30
    // s and closed once more than 40 s have passed.
    if (now - live->last_used() > kIdleLimit) {
      socket->close();
      break;
    }
    if (now - last_ping >= kPingInterval) {
      last_ping = now;
      if (!socket->send_text(kPingMessage)) break;
    }
    const auto frame = socket->read();
    // Texts, binary messages and timeouts just lead to the next pass. The read is needed although
    // its text is not used, since it shows when the connection has ended.
    if (frame.kind == FrameKind::Closed || frame.kind == FrameKind::Failed) break;
  }
  // Reached on every way out of the loop, so online_session stops reusing a session whose
  // connection is gone.
  live->alive.store(false);
}

// No proxy, every connection to the WebSocket's peer, no redirects, 25 s a request.
std::shared_ptr<const core::HttpClient> session_client(const OnlineServices& services, const core::ParsedUrl& base,
                                                       const SocketPeer& peer) {
  core::HttpClientOptions options;
  options.connect_timeout = services.connect_timeout;
  options.read_timeout = services.request_timeout;
  options.total_timeout = services.request_timeout;
  options.follow_redirects = false;
  options.use_proxies = false;
  // The pin needs a definite port, so a base without one gets 443 for "https" and 80 otherwise.
  const std::uint16_t port = base.port.value_or(base.scheme == "https" ? 443 : 80);
  options.pinned_peer = core::PinnedPeer{core::lowered_ascii(base.host), port, peer.address};
  return std::make_shared<const core::HttpClient>(options);
}

}  // namespace

void set_session_read_timeout(OnlineSocket& socket) { socket.set_read_timeout(kSessionReadTimeout); }

OnlineSession::OnlineSession(std::string uuid, std::string api_base, std::string bearer,
                             std::vector<std::string> capabilities, SteadyTime expires_at,
                             std::shared_ptr<const core::HttpClient> client, std::shared_ptr<SessionLiveness> liveness)
    : uuid_(std::move(uuid)),
      apiBase_(std::move(api_base)),
      bearer_(std::move(bearer)),
      capabilities_(std::move(capabilities)),
      expiresAt_(expires_at),
      client_(std::move(client)),
      liveness_(std::move(liveness)) {}

// Dropping the last handle does not end the keep-alive thread; that takes stop(), the idle limit
// or a lost connection.
OnlineSession::~OnlineSession() = default;

bool OnlineSession::has_capability(std::string_view name) const {
  return std::ranges::find(capabilities_, name) != capabilities_.end();
}

SteadyTime OnlineSession::last_used() const { return liveness_->last_used(); }
bool OnlineSession::stopped() const { return liveness_->stop.load(); }
bool OnlineSession::alive() const { return liveness_->alive.load(); }
void OnlineSession::stop() const { liveness_->stop.store(true); }

void touch_session(const OnlineSession& session) {
  const auto now = session.liveness_->clock->now();
  const std::scoped_lock lock(session.liveness_->mutex);
  session.liveness_->lastUsed = now;
}

SessionResult<SessionHandle> start_online_session(const OnlineServices& services, const std::string& uuid,
                                                  ConnectedSocket connected) {
  std::shared_ptr<OnlineSocket> socket(std::move(connected.websocket));
  auto grant = read_session_grant(connected.message);
  if (!grant) {
    socket->close();
    return std::unexpected(grant.error());
  }
  // A base path of "/api//" is cut to "/api", to which session_request adds a path beginning with
  // "/".
  std::string api_base = connected.baseUrl.text;
  while (!api_base.empty() && api_base.back() == '/') api_base.pop_back();
  // One reading of the clock serves as the start for expiry, last use and the ping interval, so
  // the three agree.
  const auto now = services.clock->now();
  auto live = std::make_shared<SessionLiveness>(services.clock, now);
  auto session = std::make_shared<const OnlineSession>(
      uuid, std::move(api_base), std::move(grant->bearer), std::move(grant->capabilities), now + grant->lifetime,
      session_client(services, connected.baseUrl, connected.peer), live);
  // Has to come before start_thread, because the new thread drives the socket from then on.
  set_session_read_timeout(*socket);
  const bool started = services.start_thread([socket, live, now] { session_keepalive_loop(socket, live, now); });
  if (!started) {
    // Nobody would ever close it otherwise.
    socket->close();
    live->alive.store(false);
    return std::unexpected(session_unavailable("the keep-alive thread could not start"));
  }
  return session;
}

OnlineSessions::OnlineSessions(OnlineServices services) : services_(std::move(services)) {}

// A running session keeps the clock and client it was started with; the new services apply to
// sessions opened later.
void OnlineSessions::set_services(OnlineServices services) { services_ = std::move(services); }

SessionHandle OnlineSessions::current() {
  return slot_.with([](const Slot& slot) { return slot.current; });
}

std::vector<SessionFailure> OnlineSessions::failures() {
  return slot_.with([](const Slot& slot) { return slot.failures; });
}

SessionResult<SessionHandle> online_session(OnlineSessions& sessions, const OnlineIdentity& identity) {
  // Read before waiting for the lock. If the count is 5 here and the attempt being waited for
  // fails as number 6, then 6 > 5 and its error is returned below; a caller that comes afterwards
  // reads 6 and tries again.
  const std::uint64_t first_attempt = sessions.attempts_.load();
  // The lock is held through the whole connection attempt, so callers arriving meanwhile wait and
  // then find the new session or the failure.
  auto slot = sessions.slot_.lock();
  const auto& services = sessions.services_;

  if (slot->current) {
    const auto& current = *slot->current;
    if (current.uuid() == identity.uuid && current.alive() && !current.stopped() &&
        services.clock->now() + kReuseMargin < current.expires_at()) {
      touch_session(current);
      return slot->current;
    }
    current.stop();
    slot->current.reset();
  }

  // Only an attempt that ended while this caller waited for the lock answers for it.
  for (const auto& failure : slot->failures) {
    if (failure.attempt > first_attempt && failure.uuid == identity.uuid &&
        failure.accessToken == identity.accessToken) {
      return std::unexpected(failure.error);
    }
  }

  const std::vector<std::string> capabilities{std::string(kCapeLibraryCapability)};
  // A return in here leaves only the lambda, so a failed attempt still reaches the count and the
  // memo below.
  auto result = [&]() -> SessionResult<SessionHandle> {
    auto connected = TESK_TRY(connect_online_session(services, identity, capabilities));
    if (connected.message.value("type", "") == "unlinked") {
      connected.websocket->close();
      return std::unexpected(SessionError{SessionErrorKind::Refused, 0, "the player is not linked"});
    }
    return start_online_session(services, identity.uuid, std::move(connected));
  }();

  const std::uint64_t attempt = sessions.attempts_.fetch_add(1) + 1;
  // Leaves at most one failure per player, and a success clears that player's old one.
  std::erase_if(slot->failures, [&](const SessionFailure& failure) { return failure.uuid == identity.uuid; });
  if (result) {
    slot->current = *result;
    return result;
  }
  // New entries go to the back, so the front one is the oldest and makes room for a fifth player's
  // failure.
  if (slot->failures.size() >= kMemoSize) slot->failures.erase(slot->failures.begin());
  slot->failures.push_back({result.error(), identity.uuid, identity.accessToken, attempt});
  return result;
}

SessionResult<SessionHandle> require_cape_library(SessionResult<SessionHandle> result) {
  if (!result) return result;
  // A session without the capability stays in the slot; only this caller is refused.
  if ((*result)->has_capability(kCapeLibraryCapability)) return result;
  return std::unexpected(session_unavailable("the session was not granted cape_library_v1"));
}

void install_online_session(OnlineSessions& sessions, SessionHandle session) {
  auto slot = sessions.slot_.lock();
  slot->failures.clear();
  // Installing the session that is already current must not stop it.
  if (slot->current && slot->current != session) slot->current->stop();
  slot->current = std::move(session);
}

void close_online_session(OnlineSessions& sessions) {
  auto slot = sessions.slot_.lock();
  if (!slot->current) return;
  slot->current->stop();
  slot->current.reset();
}

}  // namespace tesk::capes
