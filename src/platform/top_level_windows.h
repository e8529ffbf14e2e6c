#pragma once
// The desktop's top-level windows as the game window watcher needs to see
// them: whose process each belongs to and whether it is on screen.

#include <memory>
#include <optional>
#include <vector>

namespace tesk::platform {

struct TopLevelWindow {
  std::optional<int> process_id;  // nothing when the window does not say
  bool visible = false;           // mapped and viewable
  bool minimized = false;         // iconified or hidden by the window manager
  bool tool_window = false;       // a utility, toolbar or override-redirect (popup) window
  std::optional<int> width;       // nothing when the geometry cannot be read
  std::optional<int> height;

  friend bool operator==(const TopLevelWindow&, const TopLevelWindow&) = default;
};

class TopLevelWindows {
 public:
  virtual ~TopLevelWindows() = default;
  // The windows in the order the desktop lists them; empty when the desktop
  // cannot be asked. One object is used by one thread.
  [[nodiscard]] virtual std::vector<TopLevelWindow> list() = 0;
};

// The X11 display of DISPLAY: the window manager's client list, or the root
// window's children where no window manager runs. Without a display the list
// is always empty.
[[nodiscard]] std::unique_ptr<TopLevelWindows> make_x11_top_level_windows();

}  // namespace tesk::platform
