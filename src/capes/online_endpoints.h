#pragma once
// Where the online service, the game session server's join call and the
// game's texture host live. The hosts are settings of the build;
// TESK_ONLINE_URL, TESK_JOIN_URL and TESK_TEXTURE_URL move them, and tests hand
// in their own OnlineEndpoints instead.

#include <string>
#include <string_view>

#include "accounts/endpoints.h"
#include "build_settings.h"
#include "game/beta/beta_endpoints.h"

namespace tesk::capes {

inline constexpr std::string_view kOnlineServiceBase = build_settings::kOnlineServiceBase;

// The WebSocket path of the session, under the online base.
inline constexpr std::string_view kSessionPath = "/v1/community/session";

struct OnlineEndpoints {
  std::string online_base{kOnlineServiceBase};  // the session and every authenticated request
  std::string join_url{game::kSessionJoinUrl};  // the ownership proof
  // The game's texture host; "/texture/<hash>" is appended unchanged.
  std::string texture_base{std::string("https://").append(accounts::kMinecraftTextureHost)};
};

// The build constants with each TESK_ variable that is set (through env_path)
// in its place. Read afresh on every call; nothing is checked here: each user
// puts its URL through the URL policy.
[[nodiscard]] OnlineEndpoints online_endpoints_from_env();

}  // namespace tesk::capes
