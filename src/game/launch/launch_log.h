#pragma once
// The one sink of launch log lines, and the progress records of the launch.
// Lines reach the file, the ring and the page only in masked form.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/guarded.h"
#include "game/launch/launch_event.h"
#include "game/launch/launch_state.h"
#include "game/launch/log_burst.h"
#include "game/launch/redact.h"
#include "game/monitor/session.h"

namespace tesk::game {

// Masks the line (patterns, then every registered secret), writes it to the
// open log file and the ring under the launch lock, then sends it to the page.
// Callable from any thread, also when no launch runs; never fails.
void append_launch_log(core::AppHandle& app, core::Guarded<LaunchState>& launch, LogClass cls, std::string_view text);
// The same for many lines at once, in order: one lock and one write to the
// file for all of them. For the game's output, which comes in bursts. The
// burst is masked in place; the caller clears it for the next.
void append_launch_log_burst(core::AppHandle& app, core::Guarded<LaunchState>& launch, LogBurst& burst);
// "INFO <text>" as l-info, "WARN <text>" as l-warn.
void log_info(core::AppHandle& app, core::Guarded<LaunchState>& launch, std::string_view text);
void log_warn(core::AppHandle& app, core::Guarded<LaunchState>& launch, std::string_view text);

// Sends "launch-event" to the page. Callers ignore the failure.
[[nodiscard]] std::expected<void, core::JsonError> emit_launch_event(core::AppHandle& app, const LaunchEvent& event);

// Remembers the event as the latest, mirrors it on the taskbar and sends it.
// Every progress record goes through here; log lines go through append_launch_log.
void publish_launch_event(core::AppHandle& app, core::Guarded<LaunchState>& launch, const LaunchEvent& event);

// data_root()/logs/launch.log
[[nodiscard]] std::filesystem::path launch_log_path();

// The start of a launch: creates or empties "launch.log" (the launch goes on
// without a file when that fails) and forgets the ring, the secrets and the
// last session.
void restart_launch_log(core::Guarded<LaunchState>& launch);

// Masks the text in every later line until the next launch; blanks and "0"
// (what a missing token reads as) are not secrets.
void register_launch_secret(core::Guarded<LaunchState>& launch, std::string secret);

// Compact JSON, keys in field order.
[[nodiscard]] std::string serialize_launch_event(const LaunchEvent& event);
// The "log" event of one line of valid UTF-8.
[[nodiscard]] std::string serialize_log_event(LogClass cls, std::string_view text);
[[nodiscard]] std::string serialize_session(const Session& session);

}  // namespace tesk::game
