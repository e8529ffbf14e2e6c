/*
 * Starts the full check from the page's command and returns at once. It first refuses if the
 * launcher is busy, then clears the outcome of the previous run and hands the work to a detached
 * thread. The reply is only null; the result arrives later through that thread.
 */
#include "game/files/check_command.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/core.h"
#include "core/dispatcher.h"
#include "game/files/check.h"
#include "game/files/check_report.h"
#include "game/repair/repair_state.h"

namespace tesk::game {
namespace {

core::Outcome start_check(core::CommandContext& context, const std::shared_ptr<const GameJobServices>& services) {
  core::Core& core = *context.core;
  {
    auto busy = core.busy.lock();
    if (!core::busy_guard_check(*busy)) return std::unexpected(core::error_key("repair.failure.busy"));
  }
  auto cancel = core::make_cancel_flag();
  core.repair->with([&](RepairState& repair) {
    // Each run gets a fresh flag, shared with its thread, so a cancel meant for an earlier run
    // cannot stop this one. The old results are cleared before the thread starts, or its new
    // outcome could be wiped.
    repair.cancel = cancel;
    repair.report.reset();
    repair.result.reset();
    repair.check_failure.reset();
  });
  try {
    // The thread owns its references; it ends after its one final event.
    std::thread([&app = context.app, core_ptr = context.core, cancel, services] {
      run_check(app, core_ptr, cancel, services ? *services : GameJobServices{});
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "tesk: cannot start the check thread: %s\n", error.what());
    std::abort();
  }
  return nlohmann::ordered_json(nullptr);
}

}  // namespace

void register_check_commands(core::Dispatcher& dispatcher, std::shared_ptr<const GameJobServices> services) {
  dispatcher.add_sync("start_check", [services](core::CommandContext& context, const core::Args&) {
    return start_check(context, services);
  });
}

}  // namespace tesk::game
