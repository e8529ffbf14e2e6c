#pragma once
// The game folder's receipt: the manifest of the last installation that
// finished completely.

#include <filesystem>
#include <optional>

#include "game/files/manifest.h"

namespace tesk::game {

[[nodiscard]] std::filesystem::path installed_manifest_path(const std::filesystem::path& root);

// None when the file is missing, unreadable or not a manifest; nothing is validated.
[[nodiscard]] std::optional<Manifest> read_installed_manifest(const std::filesystem::path& root);

}  // namespace tesk::game
