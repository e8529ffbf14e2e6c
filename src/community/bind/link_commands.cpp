/*
 * Registers the link-code commands and turns the link flow's results into answers for the page.
 * The handlers that need LinkServices each capture the shared pointer, so the services live as
 * long as those handlers do. Errors of the flow go back as they are.
 */
#include "community/bind/link_commands.h"

#include "community/bind/link_messages.h"
#include "core/core.h"

namespace tesk::community {
namespace {

using core::Args;
using core::CommandContext;
using core::Outcome;

Outcome passed_through(core::Result<nlohmann::json> value) {
  if (!value) return std::unexpected(value.error());
  return link_reply(*value);
}

}  // namespace

void register_link_commands(core::Dispatcher& dispatcher, std::shared_ptr<const LinkServices> services) {
  dispatcher.add_async("bind_begin", [services](CommandContext& context, const Args&) -> Outcome {
    auto state = begin_link(context.core, *services);
    if (!state) return std::unexpected(state.error());
    return nlohmann::ordered_json{{"state", *state}};
  });
  dispatcher.add_sync("bind_cancel", [](CommandContext& context, const Args&) -> Outcome {
    // Two different waits may be open: the flag is for the site window, cancel_link for the link
    // flow. Each does nothing when its slot is empty, so the answer is null either way.
    set_bind_cancel(*context.core);
    cancel_link(*context.core);
    return nlohmann::ordered_json(nullptr);
  });
  dispatcher.add_async("bind_code_preview", [services](CommandContext& context, const Args& args) -> Outcome {
    auto code = args.text("code");
    if (!code) return std::unexpected(core::Rejection(std::move(code.error())));
    return passed_through(preview_link_code(*context.core, *code, *services));
  });
  dispatcher.add_async("bind_code_confirm", [services](CommandContext& context, const Args&) -> Outcome {
    return passed_through(confirm_link_code(*context.core, *services));
  });
}

}  // namespace tesk::community
