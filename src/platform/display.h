#pragma once
// The connection to the desktop's display.

namespace tesk::platform {

// Initialises GTK on the calling thread, which becomes the main thread; false
// when no display can be opened. Safe to call again.
[[nodiscard]] bool open_display();

}  // namespace tesk::platform
