#include "game/monitor/monitor_window.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>

#include "core/events.h"
#include "game/launch/launch_log.h"

namespace tesk::game {

namespace {

using namespace std::chrono_literals;

constexpr int kMinimumSide = 120;
constexpr auto kWatchLimit = 60s;
constexpr auto kPollEvery = 200ms;
constexpr auto kSettleAfterFound = 800ms;
constexpr auto kLeaveDelay = 320ms;
// The watcher starts once the game has run for this long.
constexpr double kWatcherStartSeconds = 1.5;

bool game_running(core::Core& core) {
  return core.busy.with([](const core::BusyFlags& flags) { return flags.running; });
}

// Seconds with one digit after the decimal point, as in "4.2".
std::string one_decimal(double seconds) {
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 1);
  return std::string(digits, written.ptr);
}

void emit_window_leaving(core::AppHandle& app, bool leaving) {
  app.events().emit(core::event_names::kWindowLeaving, leaving ? "true" : "false");
}

}  // namespace

bool is_game_window(const platform::TopLevelWindow& window, int process_id) {
  return window.process_id == process_id && window.visible && !window.minimized && !window.tool_window &&
         window.width.value_or(0) >= kMinimumSide && window.height.value_or(0) >= kMinimumSide;
}

void watch_game_window(core::AppHandle& app, core::Core& core, WindowWatch watch) {
  const auto& clock = watch.clock;
  const auto started = clock.now();
  while (true) {
    const auto elapsed = clock.now() - started;
    if (elapsed >= kWatchLimit) break;
    if (!game_running(core)) return;
    const auto windows = watch.windows ? watch.windows->list() : std::vector<platform::TopLevelWindow>{};
    if (std::ranges::any_of(windows, [&](const auto& window) { return is_game_window(window, watch.process_id); })) {
      const double seconds = std::chrono::duration<double>(elapsed).count() + kWatcherStartSeconds;
      log_info(app, *core.launch, "Game window appeared " + one_decimal(seconds) + " s after the game started");
      clock.sleep(kSettleAfterFound);
      break;
    }
    clock.sleep(kPollEvery);
  }

  // Found, or a minute passed without a window: the launcher makes way all the same.
  if (watch.hand_over == nullptr || !watch.hand_over->main_window_exists()) return;
  if (!game_running(core)) return;
  emit_window_leaving(app, true);
  clock.sleep(kLeaveDelay);
  // A game that ended during the pause leaves the window where it is.
  if (!watch.hand_over->leave_for_game([&core] { return game_running(core); })) emit_window_leaving(app, false);
}

}  // namespace tesk::game
