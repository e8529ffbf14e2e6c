#pragma once
// Where the running program's file is.

#include <filesystem>
#include <optional>

namespace tesk::platform {

// The absolute path of the running executable; nothing when the system cannot
// tell.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

}  // namespace tesk::platform
