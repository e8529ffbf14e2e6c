/*
 * Connects the page's update commands to the functions that do the work and turns their results
 * into JSON or command errors. The handlers share ownership of the services, so these stay alive
 * as long as the handlers do. The two commands that fetch over the network are registered as
 * async, the others as sync.
 */
#include "update/update_commands.h"

#include "core/core.h"
#include "update/changelog.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_state.h"

namespace tesk::update {

using core::CommandContext;
using core::Outcome;
using Json = nlohmann::ordered_json;

void register_update_commands(core::Dispatcher& dispatcher, std::shared_ptr<const UpdateServices> services) {
  dispatcher.add_async("check_update", [services](CommandContext& context, const core::Args&) -> Outcome {
    auto found = check_update(context.app, *context.core, *services);
    if (!found) return std::unexpected(std::move(found.error()));
    // The page receives null when there is no update.
    return *found ? serialize_update_info(**found) : Json();
  });
  dispatcher.add_sync("start_update", [services](CommandContext& context, const core::Args&) -> Outcome {
    // Success means only that the update thread was started; its progress and result follow as
    // events.
    if (auto started = start_update(context.app, context.core, services); !started)
      return std::unexpected(std::move(started.error()));
    return Json();
  });
  dispatcher.add_sync("cancel_update", [](CommandContext& context, const core::Args&) -> Outcome {
    cancel_update(*context.core);
    return Json();
  });
  dispatcher.add_sync("update_later", [](CommandContext& context, const core::Args&) -> Outcome {
    context.core->update->lock()->later = true;
    return Json();
  });
  dispatcher.add_async("changelog", [services](CommandContext&, const core::Args&) -> Outcome {
    auto entries = fetch_changelog(services->pause);
    if (!entries) return std::unexpected(std::move(entries.error()));
    return serialize_changelog(*entries);
  });
}

}  // namespace tesk::update
