#pragma once
// The page commands of the player's own content: the server list and its
// pings, the screenshots with their thumbnails, and the home backdrop.

#include <filesystem>
#include <functional>
#include <memory>

namespace tesk::core {
class Dispatcher;
struct Core;
}  // namespace tesk::core

namespace tesk::content {

// What the commands need from the subsystems above this one.
struct ContentServices {
  // The game folder to use now, read afresh on every call.
  std::function<std::filesystem::path(core::Core&)> game_root;
};

void register_backdrop_commands(core::Dispatcher& dispatcher, std::shared_ptr<const ContentServices> services);

}  // namespace tesk::content

namespace tesk::content::servers {
void register_server_commands(core::Dispatcher& dispatcher, std::shared_ptr<const ContentServices> services);
}  // namespace tesk::content::servers

namespace tesk::content::shots {
void register_shot_commands(core::Dispatcher& dispatcher, std::shared_ptr<const ContentServices> services);
}  // namespace tesk::content::shots
