#pragma once
// The channel-jar cache: jars kept by digest so that switching between the
// stable and the beta channel does not download them again. Before a switch
// replaces anything the outgoing jars are stashed; a jar about to be
// downloaded is first taken from the cache; after the new receipt is written
// entries neither channel names are pruned. The check only asks whether the
// cache can supply a file.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/busy.h"
#include "game/files/file_hasher.h"
#include "game/files/manifest.h"
#include "game/game_error.h"

namespace tesk::game {

// True when one manifest is of the stable and the other of the beta runtime
// channel; false when either has no channel.
[[nodiscard]] bool channel_switched(const Manifest& a, const Manifest& b);

// A ".jar" path (any case) with a digest of 64 hex digits (any case).
[[nodiscard]] bool is_channel_jar(const ManifestFile& file);

// The digest as the cache names its entries: ASCII letters in lower case.
[[nodiscard]] std::string channel_jar_name(std::string_view sha256);

// R/.launcher/channel-jars/<sha256 in lower case>.
[[nodiscard]] std::filesystem::path channel_jar_path(const std::filesystem::path& root, std::string_view sha256);

// The file is a channel jar whose cached copy is there and right. Only reads.
[[nodiscard]] bool channel_jar_ready(const std::filesystem::path& root, const ManifestFile& file,
                                     const FileHasher& hasher = system_file_hasher());

// Copies every intact installed jar of the old files whose content the new
// files do not keep into the cache. Entries stashed before a failure stay.
[[nodiscard]] std::expected<void, GameError> stash_channel_jars(const std::filesystem::path& root,
                                                                const std::vector<ManifestFile>& old_files,
                                                                const std::vector<ManifestFile>& new_files,
                                                                const core::CancelFlag& cancel);

// Puts the cached copy of the jar at target (through a verified partial file):
// true when restored, false when the cache cannot supply it. The cache entry
// stays. On failure the target is untouched.
[[nodiscard]] std::expected<bool, GameError> restore_from_channel_jar(const std::filesystem::path& root,
                                                                      const ManifestFile& file,
                                                                      const std::filesystem::path& target,
                                                                      const core::CancelFlag& cancel);

// Deletes the cache's digest-named plain files that no jar of either file
// list names. Best effort; nothing is touched when the way to the cache is
// a link or blocked.
void prune_channel_jars(const std::filesystem::path& root, const std::vector<ManifestFile>& old_files,
                        const std::vector<ManifestFile>& new_files);

}  // namespace tesk::game
