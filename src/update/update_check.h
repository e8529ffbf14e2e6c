#pragma once
// Whether a newer launcher exists for this player, and which file installs it.

#include <optional>
#include <string>

#include "build_settings.h"
#include "core/app_handle.h"
#include "core/errors.h"
#include "game/beta/beta.h"
#include "update/update_info.h"
#include "update/update_services.h"

namespace tesk::core {
struct Core;
}

namespace tesk::update {

inline constexpr std::string_view kBetaDenied = "update.betaDenied";
inline constexpr std::string_view kBetaUnavailable = "update.betaUnavailable";
inline constexpr std::string_view kStableManifestUrl = build_settings::kUpdateManifestUrl;

// TESK_UPDATE_URL or the built-in document, with the query
// "current=<version>&platform=<platform>" appended after "?" or "&".
[[nodiscard]] std::string stable_manifest_url();

// The beta service's launcher manifest for the client's account; its
// downloadUrl must be the service's own package URL.
[[nodiscard]] core::Result<UpdateInfo> fetch_beta_launcher_manifest(game::BetaClient& client);

// The body of check_update: the update on offer (also stored as pending), or
// nothing when there is none or a later check or a channel change overtook it.
[[nodiscard]] core::Result<std::optional<UpdateInfo>> check_update(core::AppHandle& app, core::Core& core,
                                                                   const UpdateServices& services);

}  // namespace tesk::update
