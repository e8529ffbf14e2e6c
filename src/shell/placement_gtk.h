#pragma once
// Window placement on GTK: the monitors as the placement rule sees them, the
// plan carried out on the window, and what the window reports back. GTK 3
// counts in logical pixels; the rule counts positions in physical ones, so
// positions are converted with each monitor's scale. Main thread only.

#include <optional>
#include <vector>

#include "core/window_placement.h"

typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

// Every monitor in the display's order, in physical pixels.
[[nodiscard]] std::vector<core::MonitorInfo> list_monitors(GtkWindow* window);
// The monitor holding the window, else the primary one, else the first.
[[nodiscard]] std::optional<std::size_t> monitor_of(GtkWindow* window);

// Applies the remembered (or stored) placement when a monitor shows enough of
// it and remembers it; otherwise fits the design size to a small screen. Each
// window call is best effort.
void restore_placement(GtkWindow* window, core::PlacementStore& store);

// Position, client size and state as they are now; nothing when the window
// is not on the screen (no surface yet, hidden, or not yet mapped).
[[nodiscard]] std::optional<core::WindowBounds> read_window_bounds(GtkWindow* window);

}  // namespace tesk::shell
