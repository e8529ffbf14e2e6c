#pragma once
// The page commands of the game client's profiles and of installing a shared
// configuration as one.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace tesk::core {
class Dispatcher;
struct Core;
}  // namespace tesk::core

namespace tesk::community {

struct ProfileServices {
  // The game folder to use now, read afresh on every call.
  std::function<std::filesystem::path(core::Core&)> game_root;
  // Held over every read-change-write of the profiles index (a profile switch
  // on the event loop, installs on the pool), so none loses another's entry.
  // Nothing else is locked while it is held.
  std::shared_ptr<std::mutex> indexLock = std::make_shared<std::mutex>();
};

void register_profile_commands(core::Dispatcher& dispatcher, std::shared_ptr<const ProfileServices> services);

}  // namespace tesk::community
