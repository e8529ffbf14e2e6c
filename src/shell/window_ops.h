#pragma once
// The window operations the page may ask for, as POST "tesk://app/_win/<op>":
// show, minimize, toggle_maximize, close, is_maximized and start_drag. Each
// answers 200 with JSON (is_maximized: true or false; the others null); an
// unknown op answers 404. Also the edge zone of the frameless window, where a
// press starts a resize.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/reply_http.h"

typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

enum class WindowOp { Show, Minimize, ToggleMaximize, Close, IsMaximized, StartDrag };
[[nodiscard]] std::optional<WindowOp> parse_window_op(std::string_view name);

// The last button press on the view, for a drag the page asks for afterwards.
struct ButtonPress {
  unsigned button = 0;  // 0: none recorded yet
  double x_root = 0;
  double y_root = 0;
  std::uint32_t time = 0;
};

struct WindowOpTarget {
  GtkWindow* window = nullptr;  // nullptr when the window is gone
  ButtonPress last_press;
  std::function<void()> page_shown;  // before the window is presented
};

// Main thread. Close asks the window to close the way the system's close
// button does, so the window's delete handler decides.
[[nodiscard]] core::HttpAnswer run_window_op(WindowOp op, const WindowOpTarget& target);

// Which resize edge a point of the window is on: within `zone` pixels of a
// side, a corner where two sides meet.
enum class ResizeEdge { None, North, South, East, West, NorthWest, NorthEast, SouthWest, SouthEast };
[[nodiscard]] ResizeEdge edge_at(double x, double y, int width, int height, int zone);

// The cursor name shown over the edge ("nw-resize", ...); empty for None.
[[nodiscard]] std::string_view edge_cursor_name(ResizeEdge edge);

// What the page hears of its window: the maximized state for its button, and
// whether anyone can see it (minimized, shown, focused) so that it can rest.
struct WindowState {
  bool maximized = false;
  bool minimized = false;
  bool focused = false;
  bool visible = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// {"maximized", "minimized", "focused", "visible": bool}, the payload of the
// shell's "window-state" event.
inline constexpr std::string_view kWindowStateEvent = "window-state";
[[nodiscard]] std::string window_state_payload(const WindowState& state);

}  // namespace tesk::shell
