#pragma once
// What the shell supplies to commands besides Core: the event transport and
// the services of the desktop (opening links, later dialogs and windows).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/events.h"
#include "core/site_window.h"

namespace tesk::platform {
class FileDialogs;
class FileManager;
}  // namespace tesk::platform

namespace tesk::core {

class GameWindowHandOver;  // core/game_window_hand_over.h

// The progress shown on the launcher's taskbar entry.
struct TaskbarProgress {
  enum class State { None, Indeterminate, Normal, Error };
  State state = State::None;
  std::uint8_t percent = 0;  // 0..100, for Normal

  friend bool operator==(const TaskbarProgress&, const TaskbarProgress&) = default;
};

// A window of its own for an outside page (the Microsoft sign-in): no bridge
// to the back end, no app pages, and storage that is thrown away with it.
struct OutsidePageWindow {
  std::string label;
  std::string title;
  std::string url;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  // The page could not be shown (no network, or no answer within
  // load_limit): the window closes after this, with the engine's reason.
  std::function<void(const std::string& reason)> failed;
  std::chrono::milliseconds load_limit = kPageLoadLimit;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  [[nodiscard]] virtual EventSink& events() = 0;
  // Opens an https link with the desktop's default handler.
  [[nodiscard]] virtual std::expected<void, OpenError> open_url(const std::string& url) = 0;
  // Shows the progress on the taskbar; the window rules send only what changed.
  virtual void set_taskbar_progress(TaskbarProgress progress) = 0;
  // The desktop's file chooser; nothing where the host has none.
  [[nodiscard]] virtual platform::FileDialogs* file_dialogs() { return nullptr; }
  // The desktop's file manager (reveal, trash); nothing where the host has none.
  [[nodiscard]] virtual platform::FileManager* file_manager() { return nullptr; }
  // Opens the window; gone runs once, on any thread, when the player closes it
  // or it is destroyed. The error is the desktop's reason when it cannot.
  [[nodiscard]] virtual std::expected<void, std::string> open_outside_window(const OutsidePageWindow& window,
                                                                             std::function<void()> gone) {
    (void)window;
    (void)gone;
    return std::unexpected(std::string("this host shows no windows"));
  }
  // Closes the window with that label when it is still open. Never fails.
  virtual void close_outside_window(const std::string& label) { (void)label; }
  // Windows that show a foreign site; nothing where the host has none.
  [[nodiscard]] virtual SiteWindows* site_windows() { return nullptr; }
  // "major.minor.micro" of the web engine that shows the page; nothing when unknown.
  [[nodiscard]] virtual std::optional<std::string> web_engine_version() { return std::nullopt; }
  // Window "main"'s side of a running game (watcher and monitor); nothing
  // where the host has no launcher window.
  [[nodiscard]] virtual GameWindowHandOver* game_window_hand_over() { return nullptr; }
};

}  // namespace tesk::core
