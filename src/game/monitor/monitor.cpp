#include "game/monitor/monitor.h"

#include "game/launch/launch_log.h"
#include "game/monitor/monitor_game.h"
#include "game/spawn_thread.h"
#include "platform/process.h"

namespace tesk::game {

core::Result<void> start_game_process(core::AppHandle& app, const std::shared_ptr<core::Core>& core, GameStart start,
                                      MonitorServices services) {
  // Held here so that every return releases it.
  auto lock = std::move(start.lock);
  // Taken just before the process exists, on the clock the files are stamped
  // with: whatever the game writes counts as written during the session.
  const auto started_at = platform::file_clock_now();
  auto child = platform::spawn_process({start.program, std::move(start.arguments), start.root});
  if (!child) return std::unexpected(core::error_io("launch.startFailed", child.error()));

  // The folder is free before the game counts as running: a repair may lock it
  // while the game plays.
  lock.reset();
  core->busy.with([](core::BusyFlags& flags) { flags.running = true; });
  log_info(app, *core->launch, "Game process started");

  GameOutputReaders readers(child->take_stdout(), child->take_stderr(), app, core);
  if (services.hand_over == nullptr) services.hand_over = app.game_window_hand_over();
  MonitoredGame game{std::move(*child), std::move(start.root), std::move(start.server), started_at, std::move(readers)};
  spawn_thread([&app, core, game = std::move(game), services = std::move(services)]() mutable {
    monitor_game(app, core, std::move(game), services);
  }).detach();
  return {};
}

}  // namespace tesk::game
