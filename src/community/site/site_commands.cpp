/*
 * Registers the page's commands that link and unlink the player's account through the site window.
 * Both asynchronous commands first obtain the community identity, then hand it to site_bind and
 * wait for the window's outcome; linking goes on through the begin, preview and confirm steps of
 * the link flow, while unlinking closes the online session. The synchronous cancel command touches
 * just the shared Core, so it can be called while one of the others is waiting.
 */
#include "community/site/site_commands.h"

#include "community/access.h"
#include "community/bind/link_messages.h"
#include "core/core.h"
#include "core/try.h"

namespace tesk::community {
namespace {

using core::Args;
using core::CommandContext;
using core::Outcome;
using json = nlohmann::json;

core::CommandError unexpected_answer() {
  return core::error_text("community.failed", "unexpected answer from the website");
}

// The code comes from the site itself, behind the window's state token, so it
// is confirmed right after its preview without asking the player again.
core::Result<json> bind_site(CommandContext& context, bool register_account, const SiteServices& services) {
  auto who = TESK_TRY(community_identity(*context.core, services.link.community));
  auto code = TESK_TRY(site_bind(context.app, *context.core, who.identity, "link",
                                 register_account ? "?tab=register" : "", services.timings));
  // An empty outcome is the site's report of an unlinked account, which is no answer to a link
  // request.
  if (!code) return std::unexpected(unexpected_answer());
  auto state = TESK_TRY(begin_link(context.core, services.link));
  if (state == "unsupported") return std::unexpected(core::error_key("bind.unsupported"));
  // An account that is already linked ends here, and the code from the site goes unused.
  if (state == "linked") return json{{"linked", true}};
  auto preview = TESK_TRY(preview_link_code(*context.core, *code, services.link));
  auto result = confirm_link_code(*context.core, services.link);
  if (!result) return std::unexpected(result.error());
  // The hint is copied from the preview only when the confirmation has none, so a hint in the
  // confirmation wins. Both values are checked to be objects before their keys are looked up.
  if (result->is_object() && !result->contains("accountHint") && preview.is_object() && preview.contains("accountHint"))
    (*result)["accountHint"] = preview["accountHint"];
  return result;
}

core::Result<json> unlink_site(CommandContext& context, const SiteServices& services) {
  auto who = TESK_TRY(community_identity(*context.core, services.link.community));
  auto outcome =
      TESK_TRY(site_bind(context.app, *context.core, who.identity, "unlink", "?section=minecraft", services.timings));
  // The reverse of linking: here a link code is the wrong outcome and the empty one means success.
  if (outcome) return std::unexpected(unexpected_answer());
  capes::close_online_session(*context.core->online);
  return json{{"unlinked", true}};
}

}  // namespace

void register_site_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SiteServices> services) {
  // The handler holds its own shared_ptr, so the services live as long as the handler does.
  dispatcher.add_async("bind_site", [services](CommandContext& context, const Args& args) -> Outcome {
    auto register_account = args.boolean("register");
    if (!register_account) return std::unexpected(core::Rejection(std::move(register_account.error())));
    auto reply = TESK_TRY(bind_site(context, *register_account, *services));
    return link_reply(reply);
  });
  dispatcher.add_sync("bind_site_cancel", [](CommandContext& context, const Args&) -> Outcome {
    set_bind_cancel(*context.core);
    return nlohmann::ordered_json(nullptr);
  });
  dispatcher.add_async("unlink_site", [services](CommandContext& context, const Args&) -> Outcome {
    auto reply = TESK_TRY(unlink_site(context, *services));
    return nlohmann::ordered_json(reply);
  });
}

}  // namespace tesk::community
