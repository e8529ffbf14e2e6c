#pragma once
// The page's command "start_check".

namespace tesk::core {
class Dispatcher;
}

namespace tesk::game {

void register_check_commands(core::Dispatcher& dispatcher);

}  // namespace tesk::game
