#pragma once
// What the game's window watcher and monitor ask of the launcher window while
// a game runs: taking window "main" away for the game, and bringing it back or
// ending the launcher when the game is over. The shell implements it with its
// window rules; hosts without a window have none (AppHandle answers nullptr).

#include <functional>

namespace tesk::core {

class GameWindowHandOver {
 public:
  virtual ~GameWindowHandOver() = default;

  // Whether window "main" exists now.
  [[nodiscard]] virtual bool main_window_exists() = 0;

  // Holds the away flag's lock (the one bring_window_back holds) across the
  // whole step, so a bring-back never interleaves with it. Inside it, asks
  // game_runs: when true, sets the away flag, puts the tray icon up, saves the
  // placement, forgets the taskbar state and destroys window "main" (each
  // failure ignored), and answers true; when false, changes nothing and answers
  // false. game_runs takes the busy lock, so the implementation holds no Core
  // lock while it calls it.
  [[nodiscard]] virtual bool leave_for_game(const std::function<bool()>& game_runs) = 0;

  // Cancels a pending quit-after-game and rebuilds or shows window "main".
  // Blocks until done; called on the game monitor's thread, never on the
  // event-loop thread.
  virtual void bring_window_back() = 0;

  // Ends the launcher with exit code 0; returns at once.
  virtual void exit_app() = 0;
};

}  // namespace tesk::core
