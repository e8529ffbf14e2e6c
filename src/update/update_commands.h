#pragma once
// The page commands of the launcher update: check_update, start_update,
// cancel_update, update_later and changelog.

#include <memory>

#include "core/dispatcher.h"
#include "update/update_services.h"

namespace tesk::update {

void register_update_commands(core::Dispatcher& dispatcher, std::shared_ptr<const UpdateServices> services);

}  // namespace tesk::update
