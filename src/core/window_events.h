#pragma once
// The rules behind window "main"'s events, free of the desktop toolkit: whether
// a close goes ahead, whether the process may end, the tray's texts, the wait
// of a bring-back, and the cache that keeps the taskbar from hearing the same
// progress twice.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/app_handle.h"
#include "core/busy.h"
#include "core/guarded.h"

namespace tesk::core {

enum class CloseAction {
  Refuse,       // a game-folder move or a self-update runs: keep the window, send "close-blocked"
  CloseToTray,  // the game runs: the process stays with a tray icon and ends with the game
  Close,        // nothing holds the window: save the placement and let it go
};

[[nodiscard]] CloseAction decide_close(const BusyFlags& flags);

// Reads the flags under the busy lock and, for a close to the tray, sets
// exit_after_game before the lock is released, so the game monitor sees the
// request as soon as it can see the window gone.
[[nodiscard]] CloseAction handle_close_request(Guarded<BusyFlags>& busy, std::atomic<bool>& exit_after_game);

// The last window went away: the process may end unless the game runs. An exit
// asked for with a code (the tray's quit) is never refused and never asks.
[[nodiscard]] bool may_exit_without_code(Guarded<BusyFlags>& busy);

inline constexpr std::string_view kTrayId = "tesk";
inline constexpr std::string_view kTrayTooltip = "Tesk Launcher";

struct TrayTexts {
  std::string_view show;
  std::string_view quit;

  friend bool operator==(const TrayTexts&, const TrayTexts&) = default;
};

// The menu labels in the settings' language; Simplified Chinese for anything
// that is not English, Japanese or Traditional Chinese.
[[nodiscard]] TrayTexts tray_texts(std::string_view language);

// A bring-back after the window was taken away lets a destruction still under
// way finish: polls every 20 ms for at most 3 s. True when the window is gone.
[[nodiscard]] bool wait_until_window_gone(const std::function<bool()>& window_exists,
                                          const WaitClock& clock = system_wait_clock());

// The last progress the taskbar accepted. Every call compares and sends under
// one lock, so two threads never send the same change twice; send runs under
// that lock and must not wait for another thread that could call in here.
class TaskbarCache {
 public:
  // The error state while the window has the focus is shown as none: the user
  // is looking already. focused is nothing when it cannot be asked. A state
  // equal to the cached one is not sent again (for Normal: with the same
  // percent). The cache changes only when send answers true.
  void update(TaskbarProgress wanted, std::optional<bool> focused,
              const std::function<bool(const TaskbarProgress&)>& send);
  // The window took the focus: true when the error mark is up and must go.
  [[nodiscard]] bool error_shown();
  // The window was destroyed: its new taskbar entry shows nothing yet. The
  // percent stays; only the state is forgotten.
  void reset();
  [[nodiscard]] TaskbarProgress last();

 private:
  std::mutex mutex_;
  TaskbarProgress last_;
};

}  // namespace tesk::core
