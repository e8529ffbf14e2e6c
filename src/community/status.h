#pragma once
// What the page shows about the community: whether the account can use the
// online service and what it may do there, the linked account's activity, and
// the number of players online.

#include <nlohmann/json.hpp>

#include "community/community_services.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::community {

// {"mode", "capabilities", "account"}; every failure becomes a mode:
// "offline", "busy", "unlinked", "unavailable" or "linked".
[[nodiscard]] nlohmann::ordered_json community_status(core::Core& core, const CommunityServices& services);

// The service's activity record (capability "activity_v1"), keys sorted.
[[nodiscard]] core::Result<nlohmann::json> community_activity(core::Core& core, const CommunityServices& services);

// The public count of players online; "community.unavailable" with the
// failed step's detail ("HTTP <status>", "unreadable count", ...).
[[nodiscard]] core::Result<std::uint64_t> online_count();

}  // namespace tesk::community
