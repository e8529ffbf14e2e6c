/*
 * Builds the page's start-up snapshot as one JSON object from the settings, the game folder, the
 * accounts, the last launch event with its log lines and session, and the update state. The launch
 * and accounts locks overlap, while the update lock is taken only after both are released.
 */
#include "launcher/boot.h"

#include "accounts/store.h"
#include "accounts/view.h"
#include "accounts/view_json.h"
#include "core/core.h"
#include "core/paths.h"
#include "game/folder/directory.h"
#include "game/launch/launch_json.h"
#include "game/launch/launch_state.h"
#include "platform/platform_name.h"
#include "update/update_state.h"

namespace tesk::launcher {

using game::path_text;
using nlohmann::ordered_json;

core::Outcome boot(core::CommandContext& context, const core::Args&) {
  auto& core = *context.core;
  // Copied out so that the settings lock is free again before game_root needs it.
  const core::Config config = core.config.with([](const core::Config& c) { return c; });

  ordered_json info = ordered_json::object();
  info["version"] = kVersion;
  info["launcherBuildChannel"] = kBuildChannel;
  info["platform"] = platform::kPlatformName;
  info["config"] = ordered_json::parse(core::serialize_config(config));

  // The launch lock is held across the folder and the accounts, so the page
  // gets one consistent picture; the settings are taken again inside game_root.
  auto launch = core.launch->lock();
  info["gameRoot"] = path_text(game::game_root(core.config));
  info["defaultRoot"] = path_text(game::default_game_root());
  info["rootOverridden"] = core::env_path("TESK_GAME_ROOT").has_value();

  auto accounts = core.accounts->lock();
  info["accounts"] = accounts::accounts_view_json(accounts::accounts_view(*accounts));

  const auto& latest = launch->latest_event;
  // A game that has exited or failed is no launch in progress, so the page gets null for launch,
  // as it does when there was no event; the log lines are sent anyway.
  const bool finished =
      latest && (game::launch_event_type(*latest) == "exited" || game::launch_event_type(*latest) == "failed");
  info["launch"] = latest && !finished ? game::launch_event_json(*latest) : ordered_json(nullptr);
  info["logs"] = game::log_lines_json(launch->ring);
  info["session"] = launch->session ? game::session_json(*launch->session) : ordered_json(nullptr);
  launch.unlock();
  accounts.unlock();
  info["updateLater"] = core.update->lock()->later;
  return info;
}

}  // namespace tesk::launcher
