#include "game/monitor/monitor_game.h"

#include <thread>
#include <vector>

#include "core/events.h"
#include "game/launch/launch_log.h"
#include "game/monitor/monitor_crash.h"
#include "game/monitor/monitor_window.h"
#include "game/spawn_thread.h"

namespace tesk::game {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollEvery = 100ms;
constexpr auto kRunningAfter = 1500ms;

// The process's end: its exit code, or nothing when the question failed.
struct GameEnd {
  std::optional<int> code;
};

std::uint64_t unix_millis(std::chrono::system_clock::time_point at) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

std::uint64_t whole_seconds(std::chrono::system_clock::duration ran) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ran).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::vector<std::string> ring_texts(core::Core& core) {
  return core.launch->with([](const LaunchState& state) {
    std::vector<std::string> texts;
    texts.reserve(state.ring.size());
    for (const auto& line : state.ring) texts.push_back(line.text);
    return texts;
  });
}

std::vector<content::shots::Shot> session_shots(const MonitorServices& services, const MonitoredGame& game) {
  auto shots = services.list_screenshots ? services.list_screenshots(game.root, game.started_at)
                                         : content::shots::list_screenshots(game.root, game.started_at);
  if (shots.size() > kSessionShots) shots.resize(kSessionShots);
  return shots;
}

// Polls the process every 100 ms. Once it has run for 1.5 s, "running" goes
// out and the window watcher starts; a game that ends sooner gets neither.
GameEnd wait_for_game(core::AppHandle& app, const std::shared_ptr<core::Core>& core, MonitoredGame& game,
                      const MonitorServices& services, std::thread& watcher) {
  const auto& clock = services.clock;
  const auto started = clock.now();
  bool running_sent = false;
  while (true) {
    const auto state = game.process.try_wait();
    if (!state) return {};
    if (state->has_value()) return {**state};
    if (!running_sent && clock.now() - started >= kRunningAfter) {
      running_sent = true;
      publish_launch_event(app, *core->launch, RunningEvent{});
      watcher = spawn_thread([&app, core, services, pid = game.process.id()] {
        auto windows =
            services.top_level_windows ? services.top_level_windows() : platform::make_x11_top_level_windows();
        watch_game_window(app, *core, WindowWatch{pid, std::move(windows), services.hand_over, services.clock});
      });
    }
    clock.sleep(kPollEvery);
  }
}

}  // namespace

void monitor_game(core::AppHandle& app, const std::shared_ptr<core::Core>& core, MonitoredGame game,
                  const MonitorServices& services) {
  std::thread watcher;
  const GameEnd end = wait_for_game(app, core, game, services, watcher);
  core->busy.with([](core::BusyFlags& flags) { flags.running = false; });

  // The last lines a dying game prints belong to the evidence; a process the
  // game left behind may hold the pipes open, so the wait is bounded.
  (void)game.readers.wait_for_end(services.output_wait);
  log_info(app, *core->launch,
           "Game process exited with code " + (end.code ? std::to_string(*end.code) : std::string("unknown")));
  const auto log_lines = ring_texts(*core);

  Session session;
  session.shots = session_shots(services, game);
  const auto now = std::chrono::system_clock::now();
  session.endedAt = unix_millis(now);
  session.seconds = whole_seconds(now - game.started_at);
  session.code = end.code;
  session.server = game.server;
  session.crash = assess_crash(end.code, find_crash_evidence(game.root, game.started_at), log_lines);

  core->launch->with([&](LaunchState& state) { state.session = session; });
  publish_launch_event(app, *core->launch, ExitedEvent{end.code});
  try {
    app.events().emit(core::event_names::kSessionEnded, serialize_session(session));
  } catch (const std::exception&) {
    // The page may be gone; the record stays for the next boot.
  }

  // The watcher's hand-over is over before the window comes back.
  if (watcher.joinable()) watcher.join();
  if (services.hand_over == nullptr) return;
  if (core->exitAfterGame.load()) {
    services.hand_over->exit_app();
  } else {
    services.hand_over->bring_window_back();
  }
}

}  // namespace tesk::game
