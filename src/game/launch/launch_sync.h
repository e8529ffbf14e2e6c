#pragma once
// Everything between start_launch and a running game: the game folder locked,
// the manifest fetched (or, on the stable channel, the installed one when the
// service is out of reach), the files brought in line with it, then the
// account, the command line and the process.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account.h"
#include "accounts/session.h"
#include "content/servers/servers.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "game/beta/beta.h"
#include "game/endpoints.h"
#include "game/files/download.h"
#include "game/files/manifest.h"
#include "game/launch/launch_reporter.h"
#include "game/monitor/monitor.h"

namespace tesk::game {

// What a launch takes from outside; tests point it at their own services.
struct LaunchServices {
  GameEndpoints endpoints{};
  std::shared_ptr<const accounts::SessionServices> sessions;  // none: the defaults
  std::function<core::Result<content::servers::ResolvedServer>(std::string_view)>
      resolve_server;  // none: the system's DNS
  MonitorServices monitor{};
  DownloadOptions downloads{};
  LaunchReporter::Clock clock;  // none: the steady clock
  // The online session and a site-link flow end when a launch begins.
  std::function<void(core::Core&)> close_online_session;
  std::function<void(core::Core&)> cancel_link;
};

// The manifest the files now follow, and whether it is the installed one
// because the service could not be reached.
struct SyncedFiles {
  Manifest manifest;
  bool offline = false;
};

// Steps of the sync that the launch and the tests share.
// The full package pays off when a download of it began before, when every
// file is missing, or, on a folder without an installed manifest, when more
// than 127 files or at least half of them are missing. Never without one.
[[nodiscard]] bool use_full_package(const std::filesystem::path& root, const Manifest& manifest, std::size_t missing);

// Brings the game folder in line with the manifest of the channel, through
// the beta client on the beta channel. The caller holds the game-folder lock.
[[nodiscard]] std::expected<SyncedFiles, GameError> sync_game_files(const std::filesystem::path& root,
                                                                    GameChannel channel, LaunchReporter& reporter,
                                                                    const core::CancelFlag& cancel,
                                                                    const LaunchServices& services,
                                                                    const BetaClientPtr& beta = nullptr);

// The library jars of the installed manifest (inside "libraries", ending in
// ".jar"), in manifest order. ManifestInvalid without an installed manifest or
// for a library named twice.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, GameError> library_classpath(
    const std::filesystem::path& root);

// The account's head and offline skin into <game>/tesk/cache/{head,skin}; best effort.
void copy_account_skin_to_game(const accounts::Account& account, const std::filesystem::path& game_dir);

// Success once the game process exists; otherwise the failure the page sees.
[[nodiscard]] core::Result<void> run_launch(core::AppHandle& app, const std::shared_ptr<core::Core>& core,
                                            accounts::Account account, const std::string& channel,
                                            const std::optional<std::string>& server, const core::CancelFlag& cancel,
                                            const LaunchServices& services);

}  // namespace tesk::game
