#pragma once
// Where the game files come from. The maker's file host is a setting of the
// build; code that contacts it takes a GameEndpoints value so tests can point it
// at a loopback host.

#include <string>
#include <string_view>

#include "build_settings.h"
#include "game/beta/beta_endpoints.h"

namespace tesk::game {

inline constexpr std::string_view kGameFileHost = build_settings::kGameFileHost;
inline constexpr std::string_view kStableManifestPath = "/game/stable-runtime/manifest.json";

struct GameEndpoints {
  // Used when TESK_GAME_MANIFEST_URL is unset or blank.
  std::string stable_manifest_url = std::string(kGameFileHost) + std::string(kStableManifestPath);
  // The beta service and the session server; never from the environment.
  BetaEndpoints beta{};
};

}  // namespace tesk::game
