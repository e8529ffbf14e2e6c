/*
 * Serves the page's requests on its window: a name becomes a WindowOp through parse_window_op, and
 * run_window_op turns that into GTK calls and an HTTP answer. Beside that path stand pure helpers,
 * which find the resize edge under a point, name its cursor and write the window state as JSON.
 * Nothing is remembered between calls: the window, the last press and the callback arrive in the
 * target each time.
 */
#include "shell/window_ops.h"

#include <gtk/gtk.h>

#include <array>
#include <utility>

namespace tesk::shell {
namespace {

constexpr std::string_view kJson = "application/json";

core::HttpAnswer json_answer(std::string body) { return {200, std::string(kJson), std::move(body)}; }

bool is_maximized(GtkWindow* window) { return gtk_window_is_maximized(window) != FALSE; }

// The system's close: a delete event whose handlers may keep the window.
// gtk_window_close ignores a window that was never shown, so that one gets
// the same event by hand.
void request_close(GtkWindow* window) {
  if (gtk_widget_get_realized(GTK_WIDGET(window))) {
    gtk_window_close(window);
    return;
  }
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  gboolean kept = FALSE;
  // A handler that returns TRUE keeps the window, and with no handler connected `kept` stays
  // FALSE, so the window is destroyed.
  g_signal_emit_by_name(window, "delete-event", event, &kept);
  gdk_event_free(event);
  if (!kept) gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

std::optional<WindowOp> parse_window_op(std::string_view name) {
  // Names match exactly, case included. Keep the array size equal to the list: a spare slot would
  // hold an empty name with the first enumerator, and an empty request would then count as Show.
  static constexpr std::array<std::pair<std::string_view, WindowOp>, 6> kOps{{
      {"show", WindowOp::Show},
      {"minimize", WindowOp::Minimize},
      {"toggle_maximize", WindowOp::ToggleMaximize},
      {"close", WindowOp::Close},
      {"is_maximized", WindowOp::IsMaximized},
      {"start_drag", WindowOp::StartDrag},
  }};
  for (const auto& [text, op] : kOps)
    if (text == name) return op;
  return std::nullopt;
}

core::HttpAnswer run_window_op(WindowOp op, const WindowOpTarget& target) {
  GtkWindow* window = target.window;
  // Checked before the switch, so the cases below can use the window without a test of their own.
  if (window == nullptr) return {404, "text/plain; charset=utf-8", "the window is gone"};
  switch (op) {
    case WindowOp::Show:
      // The callback is optional, and calling an empty std::function would throw.
      if (target.page_shown) target.page_shown();
      gtk_window_present(window);
      break;
    case WindowOp::Minimize:
      gtk_window_iconify(window);
      break;
    case WindowOp::ToggleMaximize:
      // Both calls only ask the window manager, so the state may change after the answer has gone
      // out; the null answer therefore says nothing about the outcome.
      if (is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case WindowOp::Close:
      request_close(window);
      break;
    case WindowOp::IsMaximized:
      return json_answer(is_maximized(window) ? "true" : "false");
    case WindowOp::StartDrag:
      // The press is long over by the time the page asks: replay the one the
      // view saw, which carries the button, place and time the desktop needs.
      if (target.last_press.button != 0)
        gtk_window_begin_move_drag(window, static_cast<gint>(target.last_press.button),
                                   static_cast<gint>(target.last_press.x_root),
                                   static_cast<gint>(target.last_press.y_root), target.last_press.time);
      break;
  }
  return json_answer("null");
}

ResizeEdge edge_at(double x, double y, int width, int height, int zone) {
  // The far sides start at size minus zone. With width 800 and zone 6, x = 5.9 is west, 6 and
  // 793.9 are neither, and 794 is east. Points outside the window count too: x = -2 is west.
  const bool west = x < zone;
  const bool east = x >= width - zone;
  const bool north = y < zone;
  const bool south = y >= height - zone;
  // Corners come first, because a corner point also passes both single-side tests. In a window
  // narrower than two zones west and east can both hold, and west wins.
  if (north && west) return ResizeEdge::NorthWest;
  if (north && east) return ResizeEdge::NorthEast;
  if (south && west) return ResizeEdge::SouthWest;
  if (south && east) return ResizeEdge::SouthEast;
  if (north) return ResizeEdge::North;
  if (south) return ResizeEdge::South;
  if (west) return ResizeEdge::West;
  if (east) return ResizeEdge::East;
  return ResizeEdge::None;
}

std::string_view edge_cursor_name(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::None:
      return "";
    case ResizeEdge::North:
      return "n-resize";
    case ResizeEdge::South:
      return "s-resize";
    case ResizeEdge::East:
      return "e-resize";
    case ResizeEdge::West:
      return "w-resize";
    case ResizeEdge::NorthWest:
      return "nw-resize";
    case ResizeEdge::NorthEast:
      return "ne-resize";
    case ResizeEdge::SouthWest:
      return "sw-resize";
    case ResizeEdge::SouthEast:
      return "se-resize";
  }
  return "";
}

std::string window_state_payload(const WindowState& state) {
  const auto flag = [](bool on) { return on ? "true" : "false"; };
  return std::string(R"({"maximized":)") + flag(state.maximized) + R"(,"minimized":)" + flag(state.minimized) +
         R"(,"focused":)" + flag(state.focused) + R"(,"visible":)" + flag(state.visible) + "}";
}

}  // namespace tesk::shell
