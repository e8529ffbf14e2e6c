#pragma once
// The sealing key in a file only its owner may read, for systems where no
// Secret Service answers (headless machines, minimal desktops).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/sealing/sealing_key.h"

namespace tesk::platform::sealing {

// The key in the file; nothing when there is no file. A link, a file of
// another owner or of the wrong size is refused.
[[nodiscard]] std::expected<std::optional<SealingKey>, std::string> read_key_file(const std::filesystem::path& path);

// Creates the file (and its folder) with the key, mode 0600. When another
// process created it first, that key is returned instead.
[[nodiscard]] std::expected<SealingKey, std::string> create_key_file(const std::filesystem::path& path,
                                                                     const SealingKey& key);

}  // namespace tesk::platform::sealing
