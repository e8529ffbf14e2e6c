#pragma once
// The busy flags through which the long jobs exclude each other, the cancel
// flag of a job, and the guards several subsystems share.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core/errors.h"
#include "core/guarded.h"

namespace tesk::core {

struct BusyFlags {
  bool launching = false;
  bool running = false;
  bool repairing = false;
  bool moving = false;
  bool signingIn = false;
  bool updating = false;

  friend bool operator==(const BusyFlags&, const BusyFlags&) = default;
};

// Shared between the command that starts a job, its worker and its cancel command.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
[[nodiscard]] CancelFlag make_cancel_flag();

// Launching or running, read under the busy lock.
[[nodiscard]] bool is_game_active(Guarded<BusyFlags>& busy);
// "launch.alreadyRunning" while launching or running.
[[nodiscard]] Result<void> ensure_game_idle(Guarded<BusyFlags>& busy);

// The clock and the sleep of a wait, injectable so tests never sleep for real.
struct WaitClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
[[nodiscard]] WaitClock system_wait_clock();

// Waits while a sign-in runs: polls every 100 ms for up to 20 s, then returns
// without telling which.
void wait_sign_in(Guarded<BusyFlags>& busy, const WaitClock& clock = system_wait_clock());

// Guards on the locked flags. busy_guard_check: "busy" while launching, moving,
// repairing, updating or signingIn, else sets repairing. login_guard:
// "login.gamePreparing" while launching, repairing or updating, else
// "login.inProgress" while signingIn, else sets signingIn.
[[nodiscard]] Result<void> busy_guard_check(BusyFlags& flags);
[[nodiscard]] Result<void> login_guard(BusyFlags& flags);

}  // namespace tesk::core
