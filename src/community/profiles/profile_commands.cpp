#include "community/profiles/profile_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "community/profiles/profile_list.h"
#include "community/profiles/profiles_index.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/try.h"

namespace tesk::community {
namespace {

using Services = std::shared_ptr<const ProfileServices>;

// The new index, or "profile.gone" for an id that is neither "default" nor a
// known profile id (compared byte for byte).
core::Result<nlohmann::json> choose_profile(nlohmann::json index, const std::string& id) {
  index["version"] = 1;
  if (id == "default") {
    index.erase("active");
    return index;
  }
  bool known = false;
  if (is_uuid_text(id)) {
    const auto profiles = profiles_of_index(index);
    known = std::any_of(profiles.begin(), profiles.end(),
                        [&](const nlohmann::json& entry) { return json_text_field(entry, "id") == id; });
  }
  if (!known) return std::unexpected(core::error_key("profile.gone"));
  index["active"] = id;
  return index;
}

core::Outcome use_profile(core::CommandContext& context, const core::Args& args, const Services& services) {
  const auto id = TESK_TRY(args.text("id"));
  TESK_TRY(core::ensure_game_idle(context.core->busy));
  const auto root = services->game_root(*context.core);
  // The list is read under the lock too, so it never shows an install half-way
  // (its file written, its index record not yet).
  const std::scoped_lock lock(*services->indexLock);
  const auto read = TESK_TRY(read_profiles_index_for_change(root));
  const auto chosen = TESK_TRY(choose_profile(read.index, id));
  TESK_TRY(replace_profiles_index(root, read, chosen));
  return profile_entries_json(list_profiles(root));
}

}  // namespace

void register_profile_commands(core::Dispatcher& dispatcher, Services services) {
  dispatcher.add_sync("local_profiles", [services](core::CommandContext& context, const core::Args&) -> core::Outcome {
    const std::scoped_lock lock(*services->indexLock);
    return profile_entries_json(list_profiles(services->game_root(*context.core)));
  });
  dispatcher.add_sync("use_profile", [services](core::CommandContext& context, const core::Args& args) {
    return use_profile(context, args, services);
  });
}

}  // namespace tesk::community
