#pragma once
// The launcher's mark as PNG bytes, carried inside the executable (the same
// picture as app/icon.png), and the window icons made from it.

#include <span>

typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

[[nodiscard]] std::span<const unsigned char> app_icon_png();

// Main thread. Gives the window its small and big icons (16 and 24 px at
// 96 DPI, more at a higher scale) and makes the mark the default icon of every
// window and of the tray. A picture that does not decode leaves icons unset.
void set_window_icons(GtkWindow* window);

}  // namespace tesk::shell
