#pragma once
// The launch part of Core, under the launch lock: the launch log (its file, the
// ring the page reloads from, the secrets it masks), the latest progress record,
// the last session and the running launch's cancel flag.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/busy.h"
#include "game/launch/launch_event.h"
#include "game/monitor/session.h"
#include "platform/unbuffered_file.h"

namespace tesk::game {

inline constexpr std::size_t kLogRingLines = 2000;

struct LaunchState {
  std::optional<platform::UnbufferedFile> log_file;  // "launch.log" while open
  std::deque<LogLine> ring;                          // oldest first, at most kLogRingLines
  std::vector<std::string> secrets;                  // masked in every line, in this order
  std::optional<LaunchEvent> latest_event;           // never cleared
  std::optional<Session> session;
  std::optional<core::CancelFlag> cancel;  // stored and removed by the launch command
};

}  // namespace tesk::game
