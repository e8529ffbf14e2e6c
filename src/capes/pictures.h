#pragma once
// Cape pictures on this machine: the picture cache beside the view cache, and
// the built-in pictures inside the game client's jar.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::capes {

inline constexpr std::size_t kServicePictureLimit = 4194304;  // pictures of the online service and the jar
inline constexpr std::size_t kTexturePictureLimit = 262144;   // pictures of the texture host

// The whole file when it holds at most `limit` bytes and, with an expected
// SHA-256, hashes to it; nothing for any problem.
[[nodiscard]] std::optional<std::string> read_cached_picture(const std::filesystem::path& path,
                                                             const std::optional<std::string>& expected,
                                                             std::size_t limit);

// "<cache>/cape/<version>.png" for a version of 64 lower-case hex digits;
// nothing for any other version, which must never shape a file name.
[[nodiscard]] std::optional<std::filesystem::path> service_picture_path(std::string_view version);
// "<cache>/cape/official-<version>.png" for a version of hex digits only.
[[nodiscard]] std::optional<std::filesystem::path> official_picture_path(std::string_view version);

// The entry "assets/minecraft/<texture path>" of the jar, at most 4 MiB.
[[nodiscard]] core::Result<std::string> read_jar_picture(const std::filesystem::path& jar,
                                                         std::string_view texture_path);

// A failure of the ZIP reader as "cape.unavailable" with its text.
[[nodiscard]] core::CommandError cape_zip_error(std::string_view text);

}  // namespace tesk::capes
