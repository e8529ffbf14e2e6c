#pragma once
// The check of the game files against the game manifest: the full check that
// hashes every file (the repair sheet's check and the repair's recheck), and
// the quick check of the launch, whose per-file decision may trust stamps.
// Both run on the same pool of at most six workers. The check only reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/busy.h"
#include "game/files/check_report.h"
#include "game/files/file_hasher.h"
#include "game/files/manifest.h"
#include "game/game_error.h"
#include "game/job_services.h"

namespace tesk::core {
struct Core;
class AppHandle;
}  // namespace tesk::core

namespace tesk::game {

// (files done, files in all, manifest path of the file just finished); called
// from several workers at once.
using CheckProgress = std::function<void(std::uint64_t, std::uint64_t, std::string_view)>;
// The quick check's decision for one file: (manifest path, ok).
using FileVerdict = std::function<std::pair<std::string, bool>(const ManifestFile&)>;

// min(processors, or 2 when the system does not say, 6).
[[nodiscard]] unsigned check_worker_count();

[[nodiscard]] FileState check_file_state(const std::filesystem::path& root, const ManifestFile& file,
                                         const FileHasher& hasher = system_file_hasher());

// Every file's state, the download estimate, the package decision and the
// receipt; the channel key stays empty. Cancelled when the flag is set before
// the workers are joined, even if every file was done.
[[nodiscard]] std::expected<CheckReport, GameError> check_files(const std::filesystem::path& root,
                                                                const FetchedManifest& fetched,
                                                                const CheckProgress& progress,
                                                                const core::CancelFlag& cancel,
                                                                const FileHasher& hasher = system_file_hasher());

// The verdicts in manifest order, or Cancelled.
[[nodiscard]] std::expected<std::vector<std::pair<std::string, bool>>, GameError> check_with_stamps(
    const std::vector<ManifestFile>& files, const FileVerdict& verdict, const CheckProgress& progress,
    const core::CancelFlag& cancel);

// The body of the check thread: fetch, validate, check, then store the outcome
// in Core and send exactly one of "checked", "checkFailed", "checkCancelled".
void run_check(core::AppHandle& app, const std::shared_ptr<core::Core>& core, const core::CancelFlag& cancel,
               const GameJobServices& services = {});

}  // namespace tesk::game
