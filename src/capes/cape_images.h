#pragma once
// The picture of one cape of the wardrobe as a data URL: built-in capes from
// the client jar, official ones from the texture host, the rest from the
// online service, each download kept in the picture cache by its version.

#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::capes {

// The data URL, or nothing for a cape without a picture.
[[nodiscard]] core::Result<std::optional<std::string>> cape_image(core::Core& core, std::string_view key);

}  // namespace tesk::capes
