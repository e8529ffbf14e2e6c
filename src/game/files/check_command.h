#pragma once
// The page's command "start_check".

#include <memory>

#include "game/job_services.h"

namespace tesk::core {
class Dispatcher;
}

namespace tesk::game {

void register_check_commands(core::Dispatcher& dispatcher, std::shared_ptr<const GameJobServices> services = {});

}  // namespace tesk::game
