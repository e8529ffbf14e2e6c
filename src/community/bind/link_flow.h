#pragma once
// The link flow: binding the player's game account to a site account by a
// 12-character link code, over the online service's session WebSocket. One
// flow at most runs at a time, recorded in Core's link-session slot.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "community/bind/link_timings.h"
#include "community/community_services.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::community {

struct LinkServices {
  CommunityServices community;  // the checks before the flow and the renewal of a refused sign-in
  LinkTimings timings{};
};

// "linked" (a session was installed), "unlinked" (a worker runs) or "unsupported".
[[nodiscard]] core::Result<std::string> begin_link(const std::shared_ptr<core::Core>& core,
                                                   const LinkServices& services);
// Ends a running flow; cannot fail.
void cancel_link(core::Core& core);
// Sets the site window's cancel flag when a wait holds one.
void set_bind_cancel(core::Core& core);

// One request to the worker and its answer.
[[nodiscard]] core::Result<nlohmann::json> link_request(core::Core& core, nlohmann::json request,
                                                        const LinkServices& services);
[[nodiscard]] core::Result<nlohmann::json> preview_link_code(core::Core& core, std::string_view code,
                                                             const LinkServices& services);
[[nodiscard]] core::Result<nlohmann::json> confirm_link_code(core::Core& core, const LinkServices& services);

}  // namespace tesk::community
