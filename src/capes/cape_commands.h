#pragma once
// The page's cape commands, all asynchronous: capes, cape_image, wear_cape,
// upload_cape, upload_animated_cape, rename_cape, delete_cape, download_cape.

#include <memory>

#include "capes/cape_services.h"
#include "core/dispatcher.h"

namespace tesk::capes {

void register_cape_commands(core::Dispatcher& dispatcher, std::shared_ptr<const CapeServices> services);

}  // namespace tesk::capes
