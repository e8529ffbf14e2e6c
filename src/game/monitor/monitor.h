#pragma once
// The game process and its watchers: the two output readers that copy the
// game's output into the launch log, the monitor that waits for the game to
// end and keeps the last-game record, and the game window watcher that moves
// the launcher out of the way.
//
// Threads per game: two readers and the watcher, all owned by the monitor,
// which is on its own. Locks: the busy lock only to set, clear or read
// running; the launch lock only to copy the ring and to store the session.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/shots/shots.h"
#include "core/app_handle.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/errors.h"
#include "core/game_window_hand_over.h"
#include "game/folder/directory.h"
#include "platform/top_level_windows.h"

namespace tesk::game {

inline constexpr std::size_t kSessionShots = 12;

// The pictures of the game folder's screenshot folders written at or after
// the instant, newest first.
using ScreenshotLister = std::function<std::vector<content::shots::Shot>(const std::filesystem::path& root,
                                                                         std::chrono::system_clock::time_point since)>;

// What the monitor takes from its surroundings; tests put their own in.
struct MonitorServices {
  ScreenshotLister list_screenshots;  // empty: content::shots::list_screenshots
  // The desktop's windows for the watcher; empty: the X11 display.
  std::function<std::unique_ptr<platform::TopLevelWindows>()> top_level_windows;
  core::GameWindowHandOver* hand_over = nullptr;  // nullptr: the AppHandle's
  core::WaitClock clock = core::system_wait_clock();
  // After the game ended, how long the monitor waits for its last output
  // lines before it looks for a crash in them.
  std::chrono::milliseconds output_wait{2000};
};

struct GameStart {
  std::filesystem::path root;     // the game folder: working folder and home of the crash files
  std::filesystem::path program;  // the Java program, as the "CMD " line shows it
  std::vector<std::string> arguments;
  std::optional<std::string> server;   // as the page gave it, cleaned
  std::optional<GameFolderLock> lock;  // released before the game counts as running
};

// Starts the game and its readers and monitor. The lock is released in every
// case before this returns; on success running is set and the monitor owns the
// process. The one failure is "launch.startFailed" with the system's reason.
[[nodiscard]] core::Result<void> start_game_process(core::AppHandle& app, const std::shared_ptr<core::Core>& core,
                                                    GameStart start, MonitorServices services = {});

}  // namespace tesk::game
