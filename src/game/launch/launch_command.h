#pragma once
// start_launch and cancel_launch: the short checks on the event-loop thread,
// then a launch thread of its own that runs the launch and reports a failure.

#include <memory>

#include "core/dispatcher.h"
#include "game/launch/launch_sync.h"

namespace tesk::game {

// start_launch {server?} and cancel_launch {}, both sync and answering null.
void register_launch_commands(core::Dispatcher& dispatcher, std::shared_ptr<const LaunchServices> services);

// The text of a command error in a log line: the code, and ": <detail>" when there is one.
[[nodiscard]] std::string command_error_text(const core::CommandError& error);

}  // namespace tesk::game
