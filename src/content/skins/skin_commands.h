#pragma once
// The skin wardrobe's commands, all asynchronous and all answering the
// library view: skin_library, skin_add, skin_keep_own, skin_update,
// skin_remove and skin_wear.

#include <memory>

#include "accounts/endpoints.h"
#include "content/skins/skin_index.h"

namespace tesk::core {
class Dispatcher;
}

namespace tesk::content::skins {

struct SkinServices {
  // The profile service that a Microsoft account's skin is uploaded to, and
  // the sign-in chain that renews a refused token.
  accounts::MicrosoftEndpoints endpoints{};
  SkinIndexLock index;
};

void register_skin_commands(core::Dispatcher& dispatcher, std::shared_ptr<SkinServices> services);

}  // namespace tesk::content::skins
