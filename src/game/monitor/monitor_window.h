#pragma once
// The game window watcher: once the game's window is on screen (or after 60 s
// without one), the launcher window makes way for the game and a tray icon
// stands in for it.

#include <memory>

#include "core/app_handle.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/game_window_hand_over.h"
#include "platform/top_level_windows.h"

namespace tesk::game {

// The game's process owns the window, which is visible, not minimized, no
// tool window, and at least 120 x 120 pixels.
[[nodiscard]] bool is_game_window(const platform::TopLevelWindow& window, int process_id);

struct WindowWatch {
  int process_id = 0;
  std::unique_ptr<platform::TopLevelWindows> windows;
  core::GameWindowHandOver* hand_over = nullptr;  // nullptr: no launcher window to take away
  core::WaitClock clock = core::system_wait_clock();
};

// The watcher's thread body. Polls every 200 ms for up to 60 s; stops without
// a word when the game has ended meanwhile or the launcher window is gone.
void watch_game_window(core::AppHandle& app, core::Core& core, WindowWatch watch);

}  // namespace tesk::game
