// Who connects, where to, and the cape side's reading of session failures.

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>

#include "accounts/account.h"
#include "capes/online.h"
#include "core/paths.h"

namespace tesk::capes {
namespace {

// Monotonic, so changing the system's time neither expires a session nor prolongs it.
class SteadyClock final : public SessionClock {
 public:
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

SessionClockPtr steady_session_clock() {
  // Built on first use and shared by every caller; the static's initialisation is thread-safe.
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

std::optional<OnlineIdentity> online_identity(const accounts::Account& account) {
  auto uuid = normalize_player_uuid(account.uuid);
  if (!uuid) return std::nullopt;
  // The fields are a snapshot: a token renewed in the account later needs a new identity.
  return OnlineIdentity{account.name, std::move(*uuid), account.accessToken};
}

bool start_detached_thread(std::function<void()> body) {
  try {
    // The body must own or share what it uses, since nobody waits for it. The catch covers only
    // the start; an exception leaving the body ends the process.
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

OnlineEndpoints online_endpoints_from_env() {
  OnlineEndpoints endpoints;
  // Each variable replaces its own field only: with just TESK_JOIN_URL set, the other two keep the
  // build's values.
  if (auto base = core::env_path("TESK_ONLINE_URL")) endpoints.online_base = std::move(*base);
  if (auto join = core::env_path("TESK_JOIN_URL")) endpoints.join_url = std::move(*join);
  if (auto texture = core::env_path("TESK_TEXTURE_URL")) endpoints.texture_base = std::move(*texture);
  return endpoints;
}

SessionResult<core::ParsedUrl> online_base_url(const OnlineServices& services) {
  auto checked = core::check_url_allowed(services.endpoints().online_base);
  if (!checked) return std::unexpected(session_unavailable("the online URL is not allowed"));
  return std::move(*checked);
}

// Keeps the kind and, for RateLimited, the seconds; the English reason is not passed on.
core::CommandError cape_session_error(const SessionError& error) {
  switch (error.kind) {
    case SessionErrorKind::Refused:
      return core::error_key("cape.notAllowed");
    case SessionErrorKind::AuthFailed:
      return core::error_key("cape.loginExpired");
    case SessionErrorKind::RateLimited:
      return core::error_number("cape.rateLimited", error.retryAfter);
    // Leaves the switch for the shared return below, which also gives a value outside the enum an
    // answer.
    case SessionErrorKind::Unavailable:
      break;
  }
  return core::error_key("cape.unavailable");
}

}  // namespace tesk::capes
