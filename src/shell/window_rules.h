#pragma once
// The application core's rules for window "main", plugged into the shell:
// placement and icons when the window is built, the close and exit decisions,
// the tray that stands in for the window while the game runs, bringing the
// window back, and the taskbar progress.
//
// Locks: bring_window_back holds the away flag's lock for its whole run and
// takes the settings lock (tray texts) and the placement lock inside it. The
// main thread never takes the away flag's lock, so a bring-back may wait for
// the main thread while holding it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/busy.h"
#include "core/core.h"
#include "core/game_window_hand_over.h"
#include "core/window_events.h"
#include "core/window_placement.h"
#include "shell/shell.h"
#include "shell/taskbar.h"
#include "shell/tray.h"

typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

struct WindowRulesOptions {
  std::unique_ptr<Tray> tray;            // nullptr: the desktop's tray
  std::unique_ptr<Taskbar> taskbar;      // nullptr: the desktop's taskbar
  std::filesystem::path placement_file;  // empty: core::placement_path()
  core::WaitClock clock = core::system_wait_clock();
  // The window shows itself after this at the latest, should the page never ask.
  std::chrono::milliseconds show_delay{5000};
};

// Set while the game window watcher has taken the window away for the game.
struct AwayFlag {
  std::mutex mutex;
  bool away = false;
};

class WindowRules : public std::enable_shared_from_this<WindowRules>, public core::GameWindowHandOver {
 public:
  // Main thread. Use install_window_rules, which also hooks it into the shell.
  WindowRules(Shell& shell, core::Core& core, WindowRulesOptions options);
  ~WindowRules() override;
  WindowRules(const WindowRules&) = delete;
  WindowRules& operator=(const WindowRules&) = delete;

  // Any thread. Starts a thread of its own for bring_window_back, so a tray
  // click or a second start never blocks the main loop.
  void spawn_bring_back();
  // Any thread but the main one (there it spawns instead): cancels a pending
  // quit-after-game, takes the tray icon down, waits for a window being taken
  // away to be gone, then rebuilds window "main" (the page boots again) or
  // brings the existing one to the front.
  void bring_window_back() override;
  // Any thread. Puts the tray icon up unless it is there.
  void create_tray();
  // Any thread. Saves the placement and ends the main loop with exit code 0.
  void exit_app() override;
  // Any thread. Whether window "main" is up now.
  [[nodiscard]] bool main_window_exists() override { return window_alive_.load(); }
  // The game window watcher's thread: under the away flag's lock, when the
  // game still runs, puts the tray up, saves the placement, forgets the
  // taskbar state and destroys window "main".
  [[nodiscard]] bool leave_for_game(const std::function<bool()>& game_runs) override;
  // Any thread. Writes the remembered placement; errors are dropped.
  void save_placement();
  // Any thread. The window is gone: the next progress reaches the new one.
  void reset_taskbar_cache();

  [[nodiscard]] AwayFlag& away_flag() { return away_; }
  [[nodiscard]] core::PlacementStore& placement() { return placement_; }

  // The shell's hooks, on the main thread.
  void window_created(GtkWindow* window);
  [[nodiscard]] bool close_requested();
  [[nodiscard]] bool exit_requested();
  void page_shown();
  void taskbar_progress(core::TaskbarProgress progress);

 private:
  [[nodiscard]] bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // Runs fn on the main thread and waits for it, briefly (the loop may be over).
  void on_ui_and_wait(std::function<void()> fn);
  void create_tray_here();
  void record_bounds_now();
  void cancel_show_timer();
  void cancel_record();
  void window_destroyed();

  static int on_configure(GtkWindow*, void*, WindowRules* self);
  static int on_window_state(GtkWindow*, void* event, WindowRules* self);
  static void on_unmap(GtkWindow* window, WindowRules* self);
  static int on_focus_in(GtkWindow*, void*, WindowRules* self);
  static void on_destroy(GtkWindow*, WindowRules* self);

  Shell& shell_;
  core::Core& core_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Taskbar> taskbar_;
  core::WaitClock clock_;
  std::chrono::milliseconds show_delay_;
  const std::thread::id main_thread_;

  core::PlacementStore placement_;
  core::TaskbarCache taskbar_cache_;
  AwayFlag away_;
  std::atomic<bool> window_alive_{false};
  std::atomic<bool> stopping_{false};

  // Main thread only.
  GtkWindow* window_ = nullptr;
  unsigned show_timer_ = 0;
  unsigned record_idle_ = 0;
  // From a map until the window manager has placed the window: GTK reads its
  // default place, 0,0, in between.
  bool awaiting_place_ = false;

  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

// Hooks the rules into the shell (window created, close, exit, page shown,
// taskbar progress) and answers them, for the start-up's single-instance
// callback and the game's watcher and monitor. Main thread, before the window
// is built.
std::shared_ptr<WindowRules> install_window_rules(Shell& shell, core::Core& core);
std::shared_ptr<WindowRules> install_window_rules(Shell& shell, core::Core& core, WindowRulesOptions options);

}  // namespace tesk::shell
