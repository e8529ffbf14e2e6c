#pragma once
// Saving one of the player's own capes to a file the player chooses.

#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::core {
struct Core;
}
namespace tesk::platform {
class FileDialogs;
}

namespace tesk::capes {

// The proposed file name's stem: no control or path characters, no trailing
// dots, trimmed; "cape" when nothing is left.
[[nodiscard]] std::string cape_file_name(std::string_view name);

// True when the picture was saved, false when the player cancelled.
[[nodiscard]] core::Result<bool> download_cape(core::Core& core, platform::FileDialogs* dialogs,
                                               std::string_view account_name, std::string_view key);

}  // namespace tesk::capes
