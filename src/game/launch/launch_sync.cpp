// The launch from the locked game folder to the started game process.

#include "game/launch/launch_sync.h"
#include "core/ascii.h"

#include <algorithm>
#include <set>
#include <string>

#include "accounts/view.h"
#include "core/try.h"
#include "game/folder/directory.h"
#include "game/install/receipt.h"
#include "game/launch/command_line.h"
#include "game/launch/launch_log.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

// Path components, so that "libraries2/x.jar" does not count as inside "libraries".
bool lies_inside(const fs::path& path, const fs::path& folder) {
  // The mismatch stops at the first differing component. A path lies inside when the folder's
  // components ran out first and the path still has some left, so the folder itself does not
  // count.
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_at != path.end();
}

const accounts::SessionServices& session_services(const LaunchServices& services) {
  // Built once, on the first call, and kept for the life of the process, so the returned reference
  // stays valid. A reference to services.sessions lives only as long as something holds that
  // pointer.
  static const accounts::SessionServices defaults = accounts::default_session_services();
  return services.sessions ? *services.sessions : defaults;
}

core::Result<content::servers::ResolvedServer> resolve(const LaunchServices& services, std::string_view server) {
  return services.resolve_server ? services.resolve_server(server) : content::servers::resolve_server(server);
}

}  // namespace

std::expected<std::vector<fs::path>, GameError> library_classpath(const fs::path& root) {
  const auto installed = read_installed_manifest(root);
  if (!installed || installed->files.empty())
    return std::unexpected(
        GameError::text(GameErrorKind::ManifestInvalid, "Missing verified game installation manifest"));
  const fs::path libraries = root / "libraries";
  std::vector<fs::path> kept;
  std::set<std::string> seen;
  for (const auto& file : installed->files) {
    // A path that fails the check ends the whole listing with its error; it is not skipped like a
    // file that is no library.
    auto path = TESK_TRY(check_manifest_path(root, file.path));
    if (!lies_inside(path, libraries) || !core::lowered_ascii(file.path).ends_with(".jar")) continue;
    // The key is the lowered full path, so "libraries/A.jar" and "libraries/a.jar" count as the
    // same library and end the launch.
    if (!seen.insert(core::lowered_ascii(path.string())).second)
      return std::unexpected(GameError::text(GameErrorKind::ManifestInvalid, "Duplicate library: " + file.path));
    kept.push_back(std::move(path));
  }
  return kept;
}

void copy_account_skin_to_game(const accounts::Account& account, const fs::path& game_dir) {
  const fs::path base = game_dir / "tesk" / "cache";
  const std::pair<std::optional<fs::path>, const char*> pictures[] = {
      {accounts::head_path(account.name), "head"},
      {accounts::account_skin_path(account.name), "skin"},
  };
  for (const auto& [source, folder] : pictures) {
    // The error_code overloads keep file system failures from throwing. Each picture is handled
    // alone, so a missing head does not stop the skin from being copied.
    std::error_code error;
    if (!source || !fs::is_regular_file(*source, error)) continue;
    const fs::path destination = base / folder;
    fs::create_directories(destination, error);
    if (error) continue;
    fs::copy_file(*source, destination / source->filename(), fs::copy_options::overwrite_existing, error);
  }
}

core::Result<void> run_launch(core::AppHandle& app, const std::shared_ptr<core::Core>& core_ptr,
                              accounts::Account account, const std::string& channel,
                              const std::optional<std::string>& server, const core::CancelFlag& cancel,
                              const LaunchServices& services) {
  core::Core& core = *core_ptr;
  const fs::path root = game_root(core.config);
  log_info(app, *core.launch,
           "Launch identity: username=" + account.name +
               ", type=" + std::string(accounts::account_kind_display(account.kind)));

  // Held here through the whole sync and then moved into GameStart, so the lock passes on with the
  // game process. An early return drops it with this frame.
  std::optional<GameFolderLock> lock;
  if (auto locked = lock_game_folder(root)) {
    lock = std::move(*locked);
  } else if (locked.error().kind == GameErrorKind::Busy) {
    return std::unexpected(launch_error(locked.error()));
  }  // any other reason: the launch goes on without the lock

  // Published directly and not through the reporter, so it uses up no turn of the throttle and the
  // first real check record can follow at once.
  publish_launch_event(app, *core.launch, CheckEvent{0, 0, ""});
  LaunchReporter reporter(app, *core.launch, services.clock);
  const auto& sessions = session_services(services);
  const GameChannel game_channel = channel == "beta" ? GameChannel::Beta : GameChannel::Stable;
  if (game_channel == GameChannel::Beta) {
    // The beta client is built from the account, so on this channel the session is renewed before
    // the sync. The stable channel renews it after the sync, which is what tells whether the
    // launch is offline.
    auto renewed = TESK_TRY(accounts::ensure_account_session(app, core, std::move(account), false, sessions));
    account = std::move(renewed);
  }
  auto beta = beta_client_for_channel(channel, account, services.endpoints.beta);
  if (!beta) return std::unexpected(launch_error(beta.error()));

  auto synced = sync_game_files(root, game_channel, reporter, cancel, services, *beta);
  if (!synced) return std::unexpected(launch_error(synced.error()));
  // A cancel that arrived after the last step of the sync to look at the flag is still honoured
  // here.
  if (cancel && cancel->load()) return std::unexpected(launch_error(GameError::cancelled()));

  // From here on the game starts whatever the cancel flag says.
  append_launch_log(app, *core.launch, LogClass::Info, "INFO Checking game files");
  const GamePaths paths = game_paths(root);
  TESK_TRY(check_game_layout(paths));
  publish_launch_event(app, *core.launch, StartingEvent{synced->offline});

  // The beta account was already renewed above. For the others the offline flag of the sync goes
  // along with the request.
  if (game_channel != GameChannel::Beta) {
    auto renewed = TESK_TRY(accounts::ensure_account_session(app, core, std::move(account), synced->offline, sessions));
    account = std::move(renewed);
  }
  // Registered only after the renewal, so that the tokens masked are the ones the game is started
  // with, and before log_game_command writes the arguments to the log.
  register_launch_secret(*core.launch, account.accessToken);
  register_launch_secret(*core.launch, account.refreshToken);
  copy_account_skin_to_game(account, paths.game);

  // The lambda returns by value, so this is a copy of the settings, and later changes to the
  // config do not reach this launch.
  const core::Config settings = core.config.with([](const core::Config& config) { return config; });
  std::optional<content::servers::ResolvedServer> joined;
  if (server) {
    // A server that cannot be resolved ends the launch before any process exists.
    auto resolved = TESK_TRY(resolve(services, *server));
    append_launch_log(app, *core.launch, LogClass::Info,
                      "INFO Joining " + *server + " (" + resolved.host + ":" + std::to_string(resolved.port) + ")");
    joined = std::move(resolved);
  }
  // Reads the installed manifest from disk, which the sync has just written or, offline, has just
  // checked the files against.
  auto libraries = library_classpath(root);
  if (!libraries) return std::unexpected(launch_error(libraries.error()));
  const auto arguments = build_game_command(paths, account, launch_options(settings, std::move(joined)),
                                            synced->manifest.managedExternalDependencies, *libraries);
  log_game_command(app, *core.launch, paths.java, arguments);

  return start_game_process(app, core_ptr, GameStart{root, paths.java, arguments, server, std::move(lock)},
                            services.monitor);
}

}  // namespace tesk::game
