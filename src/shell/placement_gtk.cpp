/*
 * Translates window geometry between GTK's logical pixels and the physical ones of the placement
 * rule. restore_placement gathers the monitors, lets core::choose_placement decide and carries the
 * plan out with apply or fit. read_window_bounds goes the other way and reports what the window
 * looks like now, with positions scaled up just as apply scales them down.
 */
#include "shell/placement_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace tesk::shell {
namespace {

GdkDisplay* display_of(GtkWindow* window) {
  return window != nullptr ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
}

// At scale 2, a monitor at logical x 1920 of 1920 by 1080 becomes x 3840 and 3840 by 2160.
core::ScreenRect physical(const GdkRectangle& logical, int scale) {
  return {logical.x * scale, logical.y * scale, logical.width * scale, logical.height * scale};
}

// Rounds to the nearest pixel, where a plain cast would cut toward zero: 150.5 gives 151 and
// -150.5 gives -151.
int logical(double value) { return static_cast<int>(std::lround(value)); }

// Only the position is divided by the scale; width and height are taken as logical already. At
// scale 2 a plan with x 300 and width 1280 moves the window to 150 and leaves it 1280 wide.
void apply(GtkWindow* window, const core::ApplyPlacement& plan, double scale) {
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_move(window, logical(plan.x / scale), logical(plan.y / scale));
  gtk_window_resize(window, logical(plan.width), logical(plan.height));
  // Maximizing comes last, so the place and size set above are what the window returns to when it
  // is restored.
  if (plan.maximized) gtk_window_maximize(window);
}

void fit(GtkWindow* window, const core::FitDesignSize& plan) {
  GdkGeometry geometry{};
  geometry.min_width = logical(plan.min_width);
  geometry.min_height = logical(plan.min_height);
  // The mask names the minimum size alone, so the zeros in the other fields of geometry are not
  // applied.
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_resize(window, logical(plan.width), logical(plan.height));
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

}  // namespace

std::vector<core::MonitorInfo> list_monitors(GtkWindow* window) {
  std::vector<core::MonitorInfo> monitors;
  GdkDisplay* display = display_of(window);
  if (display == nullptr) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    if (monitor == nullptr) continue;
    // At least 1, because apply later divides by this scale.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle bounds{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work_area);
    monitors.push_back({physical(bounds, scale), physical(work_area, scale), static_cast<double>(scale)});
  }
  return monitors;
}

std::optional<std::size_t> monitor_of(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  GdkWindow* surface = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (surface != nullptr) monitor = gdk_display_get_monitor_at_window(display, surface);
  // Still hidden: it opens on the primary monitor.
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  // Some displays, Wayland ones among them, name no primary monitor, so the first one stands in.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  const int count = gdk_display_get_n_monitors(display);
  // The index is found by comparing pointers. On a display without monitors the loop does not run
  // and the answer is nullopt.
  for (int index = 0; index < count; ++index) {
    if (gdk_display_get_monitor(display, index) == monitor) return static_cast<std::size_t>(index);
  }
  return std::nullopt;
}

void restore_placement(GtkWindow* window, core::PlacementStore& store) {
  if (window == nullptr) return;
  const auto candidate = store.candidate();
  const auto monitors = list_monitors(window);
  const auto plan = core::choose_placement(candidate, monitors, monitor_of(window));
  if (const auto* placed = std::get_if<core::ApplyPlacement>(&plan)) {
    // The plan's monitor is an index into the very list given to choose_placement, so the list
    // must not be fetched again or reordered in between.
    apply(window, *placed, monitors[placed->monitor].scale);
    // The dereference relies on choose_placement returning ApplyPlacement only when it was given a
    // candidate.
    store.remember(*candidate);  // unclamped, as it was left
  } else if (const auto* fitted = std::get_if<core::FitDesignSize>(&plan)) {
    fit(window, *fitted);
  }
}

std::optional<core::WindowBounds> read_window_bounds(GtkWindow* window) {
  if (window == nullptr) return std::nullopt;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || gtk_widget_get_mapped(GTK_WIDGET(window)) == FALSE) return std::nullopt;
  const auto state = gdk_window_get_state(surface);
  // GTK answers its own default place for a window the desktop does not
  // show (hidden, or not mapped yet): that is no placement of the player's.
  if ((state & GDK_WINDOW_STATE_WITHDRAWN) != 0) return std::nullopt;
  // The same scale turns position and size into physical pixels: a window at logical 100, 50 on
  // scale 2 is reported at 200, 100.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  return core::WindowBounds{
      .minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
      .maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
      .x = x * scale,
      .y = y * scale,
      .client_width = width * scale,
      .client_height = height * scale,
      .scale = static_cast<double>(scale),
  };
}

}  // namespace tesk::shell
