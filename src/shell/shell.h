#pragma once
// The desktop shell: GTK's main loop, the one web context, window "main" with
// its web view, the page served from the executable, and the bridge between the
// page and the dispatcher. Everything here runs on the GTK main thread unless a
// function says otherwise; other threads reach GTK only through run_on_ui.

#include <functional>
#include <memory>
#include <string>

#include "core/app_handle.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/game_window_hand_over.h"

typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

// Queues fn to run on the GTK main thread. Callable from any thread, also while
// a Core lock is held: it never waits.
void run_on_ui(std::function<void()> fn);

struct ShellOptions {
  // Lets WebKitWebDriver drive the window; only tests pass it.
  bool automation = false;
};

class Shell {
 public:
  // Call after gtk_init. Builds the web context; no window yet.
  Shell(ShellOptions options, std::shared_ptr<core::Core> core);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The AppHandle that commands receive: events go to the page of window "main".
  [[nodiscard]] core::AppHandle& app();
  // Registered commands are dispatched from the page's requests.
  [[nodiscard]] core::Dispatcher& dispatcher();

  // Creates window "main" hidden, with its web view loading the page. The
  // created handler runs before the page loads (placement and icons).
  void build_main_window();
  [[nodiscard]] bool main_window_exists() const;
  [[nodiscard]] GtkWindow* main_window() const;  // nullptr when destroyed
  void show_main_window();                       // present and focus
  void destroy_main_window();

  // Hooks of the application core's window rules.
  void on_main_window_created(std::function<void(GtkWindow*)> handler);
  // Asked when the window is about to close (system close or the page's close
  // button); false keeps it open.
  void on_close_requested(std::function<bool()> handler);
  // Asked when the last window went away; false keeps the process running.
  void on_exit_requested(std::function<bool()> handler);
  // The page's first render asked to show the window.
  void on_page_shown(std::function<void()> handler);
  // Every taskbar progress that commands set, on the main thread, in order.
  void on_taskbar_progress(std::function<void(core::TaskbarProgress)> handler);

  // What the game's watcher and monitor use to take window "main" away and
  // bring it back; commands find it through AppHandle::game_window_hand_over.
  void set_game_window_hand_over(std::weak_ptr<core::GameWindowHandOver> hand_over);

  // Runs the main loop until quit(); answers the exit code.
  int run();
  void quit(int exit_code);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesk::shell
