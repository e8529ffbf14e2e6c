#pragma once
// The monitor of one running game: waits for its end, then writes the exit
// line, collects the screenshots and the crash evidence, stores the last-game
// record and tells the page, and finally brings the launcher back or ends it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/core.h"
#include "game/monitor/monitor.h"
#include "game/monitor/monitor_readers.h"
#include "platform/process.h"

namespace tesk::game {

struct MonitoredGame {
  platform::ChildProcess process;
  std::filesystem::path root;
  std::optional<std::string> server;
  std::chrono::system_clock::time_point started_at;  // taken just before the process was created
  GameOutputReaders readers;
};

// The monitor's thread body. services.hand_over is used as given (nullptr: no
// launcher window to bring back).
void monitor_game(core::AppHandle& app, const std::shared_ptr<core::Core>& core, MonitoredGame game,
                  const MonitorServices& services);

}  // namespace tesk::game
