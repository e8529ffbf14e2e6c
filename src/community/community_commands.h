#pragma once
// The page's community commands, all asynchronous: community_status,
// community_activity, online_count, announcements, announcement,
// announcement_image and home_scene.

#include <memory>

#include "community/community_services.h"
#include "core/dispatcher.h"

namespace tesk::community {

void register_community_commands(core::Dispatcher& dispatcher, std::shared_ptr<const CommunityServices> services);

}  // namespace tesk::community
