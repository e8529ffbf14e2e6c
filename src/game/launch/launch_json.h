#pragma once
// The launch records as JSON values, for replies that embed them.

#include <deque>
#include <nlohmann/json_fwd.hpp>

#include "game/launch/launch_event.h"
#include "game/monitor/session.h"

namespace tesk::game {

[[nodiscard]] nlohmann::ordered_json log_line_json(const LogLine& line);
[[nodiscard]] nlohmann::ordered_json log_lines_json(const std::deque<LogLine>& lines);
[[nodiscard]] nlohmann::ordered_json launch_event_json(const LaunchEvent& event);
[[nodiscard]] nlohmann::ordered_json crash_json(const Crash& crash);
[[nodiscard]] nlohmann::ordered_json session_json(const Session& session);

}  // namespace tesk::game
