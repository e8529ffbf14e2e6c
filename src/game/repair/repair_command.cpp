// The page's repair commands: start_repair, cancel_repair and repair_diagnostics.

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "core/core.h"
#include "core/dispatcher.h"
#include "game/folder/directory.h"
#include "game/repair/repair.h"
#include "game/repair/repair_state.h"

namespace tesk::game {
namespace {

using json = nlohmann::ordered_json;

core::Outcome start_repair(core::CommandContext& context, const std::shared_ptr<const RepairServices>& services) {
  core::Core& core = *context.core;
  auto plan = core.repair->with([](const RepairState& repair) { return repair.report; });
  if (!plan) return std::unexpected(core::error_key("repair.noPlan"));
  {
    auto busy = core.busy.lock();
    // The busy guard does not look at running; a repair under a running game would replace its files.
    if (busy->running) return std::unexpected(core::error_key("repair.failure.gameRunning"));
    if (!core::busy_guard_check(*busy)) return std::unexpected(core::error_key("repair.failure.busy"));
  }
  auto cancel = core::make_cancel_flag();
  core.repair->with([&](RepairState& repair) { repair.cancel = cancel; });
  try {
    // The thread owns its references; it ends after its one "finished" event.
    std::thread([&app = context.app, core_ptr = context.core, plan, cancel, services] {
      run_repair(app, core_ptr, *plan, cancel, *services);
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "tesk: cannot start the repair thread: %s\n", error.what());
    std::abort();
  }
  return json(nullptr);
}

// Stops the running check or repair: both keep their flag in the same place.
core::Outcome cancel_repair(core::CommandContext& context, const core::Args&) {
  context.core->repair->with([](RepairState& repair) {
    if (repair.cancel) (*repair.cancel)->store(true);
  });
  return json(nullptr);
}

core::Outcome repair_diagnostics(core::CommandContext& context, const core::Args&) {
  core::Core& core = *context.core;
  // game_root takes the settings lock inside the repair lock; never the other way round.
  const auto lines = core.repair->with([&](const RepairState& repair) {
    const CheckReport* report = repair.report.get();
    if (repair.result && repair.result->latest) report = &*repair.result->latest;
    const auto root = game_root(core.config);
    return repair_report_lines(root, report, repair.check_failure ? &*repair.check_failure : nullptr,
                               repair.result.get());
  });
  return json(lines);
}

}  // namespace

void register_repair_commands(core::Dispatcher& dispatcher, std::shared_ptr<const RepairServices> services) {
  dispatcher.add_sync("start_repair", [services](core::CommandContext& context, const core::Args&) {
    return start_repair(context, services);
  });
  dispatcher.add_sync("cancel_repair", cancel_repair);
  dispatcher.add_sync("repair_diagnostics", repair_diagnostics);
}

}  // namespace tesk::game
