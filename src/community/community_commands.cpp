/*
 * Registers the page's community commands. Each handler reads its arguments, calls the function
 * that does the work and gives its result back as an Outcome. Handlers that need the community
 * services capture the shared pointer and so keep them alive, while the announcement commands need
 * no state and are plain functions. An argument that cannot be read ends the handler before any
 * request is made.
 */
#include "community/community_commands.h"

#include "community/announcements.h"
#include "community/scene/home_scene.h"
#include "community/status.h"

namespace tesk::community {
namespace {

using core::Args;
using core::CommandContext;
using core::Outcome;

// A pass-through object of a service, its keys in ascending order.
template <class T>
Outcome outcome_of(core::Result<T> result) {
  if (!result) return std::unexpected(core::Rejection(std::move(result.error())));
  // A picture's string becomes a JSON text here. For JSON objects the ordered copy takes over the
  // sorted key order of the plain one.
  return nlohmann::ordered_json(std::move(*result));
}

// Unwraps an argument or returns its rejection from the handler.
#define TESK_ARG(name, expression) \
  auto name = (expression);        \
  if (!name) return std::unexpected(core::Rejection(std::move(name.error())))

Outcome announcements_command(CommandContext&, const Args& args) {
  TESK_ARG(language, args.text("language"));
  return outcome_of(announcements(*language));
}

Outcome announcement_command(CommandContext&, const Args& args) {
  TESK_ARG(id, args.text("id"));
  // The macro declares language as the whole result, hence the * where it is used. Arguments are
  // read in order, so a bad id is reported before a bad language.
  TESK_ARG(language, args.text("language"));
  return outcome_of(announcement(*id, *language));
}

Outcome announcement_image_command(CommandContext&, const Args& args) {
  TESK_ARG(id, args.text("id"));
  TESK_ARG(image, args.text("image"));
  return outcome_of(announcement_image(*id, *image));
}

#undef TESK_ARG

}  // namespace

void register_community_commands(core::Dispatcher& dispatcher, std::shared_ptr<const CommunityServices> services) {
  dispatcher.add_async("community_status", [services](CommandContext& context, const Args&) -> Outcome {
    return community_status(*context.core, *services);
  });
  dispatcher.add_async("community_activity", [services](CommandContext& context, const Args&) -> Outcome {
    return outcome_of(community_activity(*context.core, *services));
  });
  dispatcher.add_async("online_count",
                       [](CommandContext&, const Args&) -> Outcome { return outcome_of(online_count()); });
  dispatcher.add_async("announcements", announcements_command);
  dispatcher.add_async("announcement", announcement_command);
  dispatcher.add_async("announcement_image", announcement_image_command);
  // Made once per registration and shared by all calls of home_scene; the captured pointer keeps
  // it alive after this function returns.
  auto scene_lock = std::make_shared<SceneRefreshLock>();
  dispatcher.add_async("home_scene", [scene_lock](CommandContext&, const Args& args) -> Outcome {
    auto refresh = args.boolean("refresh");
    if (!refresh) return std::unexpected(core::Rejection(std::move(refresh.error())));
    return home_scene(*scene_lock, *refresh);
  });
}

}  // namespace tesk::community
