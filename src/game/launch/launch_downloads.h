#pragma once
// The single downloads of a launch: up to eight worker threads taking the
// files of the list in order, one cancel relay, byte progress over the whole
// list, and the first real failure kept for the caller.

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/busy.h"
#include "game/files/download.h"
#include "game/files/manifest.h"
#include "game/files/stamps.h"
#include "game/game_error.h"
#include "game/launch/launch_reporter.h"

namespace tesk::game {

// Until no worker is left: sets stop when cancel is set, looking every 50 ms.
// Never clears stop.
void relay_cancel(const std::atomic<int>& active_workers, const core::CancelFlag& cancel, std::atomic<bool>& stop);

// Downloads the files (manifest paths in manifest order), recording a stamp
// for each that lands. Answers the first failure that is not a cancel; a stop
// caused by cancel answers nothing, so the caller looks at the cancel flag.
[[nodiscard]] std::optional<GameError> download_files_parallel(
    const std::filesystem::path& root, const Manifest& manifest, const std::vector<const ManifestFile*>& files,
    LaunchReporter& reporter, StampStore& stamps, const core::CancelFlag& cancel, const DownloadOptions& options = {});

}  // namespace tesk::game
