#pragma once
// The channel-jar cache: jars kept by digest so that switching between the
// stable and the beta channel does not download them again. The check only asks
// whether the cache can supply a file.

#include <filesystem>
#include <string_view>

#include "game/file_hasher.h"
#include "game/manifest.h"

namespace tesk::game {

// A ".jar" path (any case) with a digest of 64 hex digits (any case).
[[nodiscard]] bool is_channel_jar(const ManifestFile& file);

// R/.launcher/channel-jars/<sha256 in lower case>.
[[nodiscard]] std::filesystem::path channel_jar_path(const std::filesystem::path& root, std::string_view sha256);

// The file is a channel jar whose cached copy is there and right. Only reads.
[[nodiscard]] bool channel_jar_ready(const std::filesystem::path& root, const ManifestFile& file,
                                     const FileHasher& hasher = system_file_hasher());

}  // namespace tesk::game
