#pragma once
// The one road to the online service for the community features: the checks
// that run before any call, the account's online session (with one renewal
// of a refused sign-in), and authenticated requests with their capability
// check and one reconnect after a 401.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account.h"
#include "capes/online.h"
#include "capes/online_request.h"
#include "community/community_services.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::community {

// An answer of the online service: status and body (never over the caller's limit).
using SessionAnswer = capes::HttpAnswer;

struct CommunityIdentity {
  accounts::Account account;  // as re-read after any running sign-in ended
  capes::OnlineIdentity identity;
};

struct CommunitySession {
  capes::OnlineIdentity identity;
  capes::SessionHandle session;
};

// "cape.noAccount", "community.offline" (before the game is looked at),
// "community.gameBusy", then waits for a running sign-in and takes the
// current account again: "community.unavailable" when it changed or has no
// online identity.
[[nodiscard]] core::Result<CommunityIdentity> community_identity(core::Core& core, const CommunityServices& services);

// Refused "community.notLinked", AuthFailed "community.loginExpired",
// RateLimited "community.rateLimited" with the seconds, Unavailable
// "community.unavailable".
[[nodiscard]] core::CommandError community_session_error(const capes::SessionError& error);

// The identity and its online session; a refused sign-in is renewed once.
[[nodiscard]] core::Result<CommunitySession> community_session(core::Core& core, const CommunityServices& services);

// One authenticated request. A missing capability is "community.unsupported"
// before anything is sent; every failure of the request itself is
// "community.unavailable" without detail. A 401 closes the session, opens a
// new one and sends the request once more; that answer is final.
[[nodiscard]] core::Result<SessionAnswer> community_request(core::Core& core, const CommunityServices& services,
                                                            std::optional<std::string_view> capability,
                                                            std::string_view method, std::string_view path,
                                                            const std::optional<nlohmann::json>& body,
                                                            std::size_t limit);

// A 2xx answer's JSON object ("community.unavailable", "unreadable answer"
// otherwise); any other status through community_error.
[[nodiscard]] core::Result<nlohmann::json> read_community_answer(const SessionAnswer& answer);

}  // namespace tesk::community
