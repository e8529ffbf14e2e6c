#pragma once
// The page commands of the shared configurations: the library and its
// options on the web API, the player's favourites and backups on the online
// service, and installing one of them as a profile of the game client.

#include <memory>

#include "community/community_services.h"
#include "community/profiles/profile_commands.h"

namespace tesk::core {
class Dispatcher;
}

namespace tesk::community {

void register_config_commands(core::Dispatcher& dispatcher, std::shared_ptr<const CommunityServices> community,
                              std::shared_ptr<const ProfileServices> profiles);

}  // namespace tesk::community
