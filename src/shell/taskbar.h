#pragma once
// The progress on the launcher's taskbar entry. Desktops that show one listen
// for Unity's LauncherEntry signal on the session bus; elsewhere there is
// nothing to show it on and sending does nothing. An interface, so tests can
// record what reaches it. Called on the GTK main thread.

#include <memory>

#include "core/app_handle.h"

namespace tesk::shell {

class Taskbar {
 public:
  virtual ~Taskbar() = default;
  // False when the progress could not be handed over (worth trying again).
  [[nodiscard]] virtual bool send(const core::TaskbarProgress& progress) = 0;
};

// What a LauncherEntry update says for a progress. The signal knows no error
// or indeterminate state: an error is a full bar asking for attention, an
// indeterminate progress an empty visible bar.
struct LauncherEntryUpdate {
  double progress = 0;  // 0..1
  bool progress_visible = false;
  bool urgent = false;

  friend bool operator==(const LauncherEntryUpdate&, const LauncherEntryUpdate&) = default;
};
[[nodiscard]] LauncherEntryUpdate launcher_entry_update(const core::TaskbarProgress& progress);

// The desktop file the entry belongs to.
inline constexpr const char* kLauncherEntryApp = "application://tesk-launcher.desktop";

// Signals on the session bus when one is configured; without one, accepts
// every progress and shows it nowhere.
[[nodiscard]] std::unique_ptr<Taskbar> make_desktop_taskbar();

}  // namespace tesk::shell
