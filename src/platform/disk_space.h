#pragma once
// Free space on the volume that holds a path.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tesk::platform {

// Bytes the calling user may still write on the volume of an existing path;
// nothing when the system does not tell.
[[nodiscard]] std::optional<std::uint64_t> free_bytes_for_user(const std::filesystem::path& existing);

}  // namespace tesk::platform
