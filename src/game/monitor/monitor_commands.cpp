/*
 * Answers two page commands from the session record in the launch state, which monitor_game fills
 * when a game ends. Each handler reaches the record through the state's guard and answers null on
 * success.
 */
#include "game/monitor/monitor_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/text.h"
#include "game/launch/launch_state.h"

namespace tesk::game {
namespace {

core::Outcome ack_session(core::CommandContext& context, const core::Args&) {
  context.core->launch->with([](LaunchState& state) { state.session.reset(); });
  return nlohmann::ordered_json(nullptr);
}

core::Outcome open_crash_report(core::CommandContext& context, const core::Args&) {
  // The path is copied out, so opening the file happens after the guarded call has returned. A
  // missing session, a session without a crash and a crash without a file path all give nothing,
  // hence the same error.
  const auto report = context.core->launch->with([](const LaunchState& state) -> std::optional<std::string> {
    if (!state.session || !state.session->crash) return std::nullopt;
    return state.session->crash->report;
  });
  if (!report) return std::unexpected(core::error_key("shot.gone"));
  if (auto opened = context.app.open_url(core::file_uri(*report)); !opened)
    return std::unexpected(core::error_open("open.failed", opened.error()));
  return nlohmann::ordered_json(nullptr);
}

}  // namespace

void register_monitor_commands(core::Dispatcher& dispatcher) {
  dispatcher.add_sync("ack_session", ack_session);
  dispatcher.add_sync("open_crash_report", open_crash_report);
}

}  // namespace tesk::game
