#pragma once
// The full installation package: one ZIP archive holding the manifest's files
// under their manifest paths. It is unpacked into a staging folder beside it,
// each file is verified there against the manifest, and only verified files
// are moved into the game folder, in the last step. An interrupted install
// leaves its work in place, so the next call starts where it stopped.
// Also the unpacking of the archives that a manifest file marks with
// extractTo.
//
// Nothing here is written outside the staging folder before the final moves;
// archive entries become plain files (never links), opened without following
// a link in their last component.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "game/files/manifest.h"
#include "game/game_error.h"

namespace tesk::game {

// Beyond this many files still missing after the scan, the package is refused
// rather than followed by that many single downloads.
inline constexpr std::size_t kMaxMissingPackageFiles = 32;
// Entries are streamed through one buffer of this size.
inline constexpr std::size_t kZipBufferBytes = 64 * 1024;

// (entries done, entries in all), on the calling thread.
using ExtractionProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Asked before a path in the game folder is written; empty means always passes.
// The launch passes none, the repair the game-folder check (guard_game_path).
using WritePathGuard = std::function<std::expected<void, GameError>(const std::filesystem::path& path)>;

// Installs the package at `package` for the manifest's files into root, by way
// of the staging folder. Every entry must be one of the files (by its
// manifest_relative_path key), once; folder entries are skipped. Files already
// right in the game folder or in the staging folder are only hashed; the
// others are extracted, verified and staged; entries of the wrong size or
// content are left out and counted as missing. With more than
// kMaxMissingPackageFiles missing nothing is moved; otherwise the staged files
// are moved into place in manifest order and the caller fetches the rest.
// Failures: Io, PackageInvalid (with the entry named), Cancelled when the stop
// flag is seen before an entry or a move, and those of move_into_place and the
// guard. The package and the staging folder stay for clean_package_folder.
[[nodiscard]] std::expected<void, GameError> install_package_zip(
    const std::filesystem::path& root, const std::filesystem::path& package, const std::filesystem::path& staging,
    const std::vector<ManifestFile>& files, const WritePathGuard& guard, const ExtractionProgress& progress,
    const std::atomic<bool>& stop);

// Unpacks the archive into the folder extract_to (a manifest path) under root.
// Entries under "META-INF/" and names holding "..", ":" or a leading "/" are
// skipped; "\" counts as "/". Existing files are overwritten; nothing is
// verified (the archive itself was). Answers the names skipped for where they
// could reach (all but the META-INF/ ones), as stored, in archive order.
// Failures: those of the path check and the guard, Io, and PackageInvalid
// "Invalid ZIP: <error>".
using RefusedEntries = std::vector<std::string>;
[[nodiscard]] std::expected<RefusedEntries, GameError> extract_zip_to(const std::filesystem::path& root,
                                                                      std::string_view extract_to,
                                                                      const std::filesystem::path& archive,
                                                                      const WritePathGuard& guard);

}  // namespace tesk::game
