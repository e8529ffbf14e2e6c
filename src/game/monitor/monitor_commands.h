#pragma once
// The page's commands on the last-game record: "ack_session" forgets it,
// "open_crash_report" opens its crash report.

namespace tesk::core {
class Dispatcher;
}

namespace tesk::game {

void register_monitor_commands(core::Dispatcher& dispatcher);

}  // namespace tesk::game
