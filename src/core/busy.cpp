#include "core/busy.h"

#include <thread>

namespace tesk::core {

CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

bool is_game_active(Guarded<BusyFlags>& busy) {
  return busy.with([](const BusyFlags& flags) { return flags.launching || flags.running; });
}

Result<void> ensure_game_idle(Guarded<BusyFlags>& busy) {
  if (is_game_active(busy)) return std::unexpected(error_key("launch.alreadyRunning"));
  return {};
}

WaitClock system_wait_clock() {
  return WaitClock{
      .now = [] { return std::chrono::steady_clock::now(); },
      .sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); },
  };
}

void wait_sign_in(Guarded<BusyFlags>& busy, const WaitClock& clock) {
  using namespace std::chrono_literals;
  const auto started = clock.now();
  // The busy lock is held only for each read, never across the sleep.
  while (busy.with([](const BusyFlags& flags) { return flags.signingIn; })) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - started);
    if (waited >= 20s) return;
    clock.sleep(100ms);
  }
}

Result<void> busy_guard_check(BusyFlags& flags) {
  // running is left out on purpose: files may be checked while the game plays.
  if (flags.launching || flags.moving || flags.repairing || flags.updating || flags.signingIn)
    return std::unexpected(error_key("busy"));
  flags.repairing = true;
  return {};
}

Result<void> login_guard(BusyFlags& flags) {
  // The game-related flags are looked at before a sign-in under way.
  if (flags.launching || flags.repairing || flags.updating) return std::unexpected(error_key("login.gamePreparing"));
  if (flags.signingIn) return std::unexpected(error_key("login.inProgress"));
  flags.signingIn = true;
  return {};
}

}  // namespace tesk::core
