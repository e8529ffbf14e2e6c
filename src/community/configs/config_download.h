#pragma once
// The configuration document an install brings into the game folder.

#include <string>
#include <string_view>

#include "community/community_services.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::community {

// At most 300 KiB. "library" from the web API (a web id), "favorite" and
// "backup" from the player's online session (a UUID); "community.failed" for
// an id that fails its check, "profile.invalid" for any other kind, both
// before anything is sent; a refused answer through community_error.
[[nodiscard]] core::Result<std::string> download_config(core::Core& core, const CommunityServices& community,
                                                        std::string_view kind, const std::string& id);

}  // namespace tesk::community
