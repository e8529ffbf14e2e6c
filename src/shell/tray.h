#pragma once
// The tray icon that stands in for the window while the game runs. An
// interface, so tests (and a display without any tray host) can record what
// the window rules ask of it. Every call is made on the GTK main thread.

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tesk::shell {

struct TrayMenu {
  std::string id;
  std::string tooltip;
  std::string show_label;
  std::string quit_label;
  std::function<void()> on_show;  // brings the window back
  std::function<void()> on_quit;  // ends the launcher
};

class Tray {
 public:
  virtual ~Tray() = default;
  [[nodiscard]] virtual bool exists() const = 0;
  // Puts the icon up; the error text says why it could not.
  [[nodiscard]] virtual std::expected<void, std::string> create(TrayMenu menu) = 0;
  // Takes the icon down; nothing when there is none.
  virtual void remove() = 0;
};

// The desktop's tray through Ayatana AppIndicator: a StatusNotifier item where
// a host listens on the session bus, else the library's own XEmbed icon. Its
// hosts open the menu on a click; a middle click brings the window back.
[[nodiscard]] std::unique_ptr<Tray> make_desktop_tray();

}  // namespace tesk::shell
