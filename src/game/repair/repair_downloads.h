#pragma once
// The downloads of a repair: the full package or the single files, with the
// failures they record and the rule that stops further files. Used by the
// steps of the file work (repair_files.cpp) only.

#include <expected>
#include <string_view>
#include <vector>

#include "game/files/check_report.h"
#include "game/files/manifest.h"
#include "game/game_error.h"
#include "game/repair/repair_run.h"

namespace tesk::game {

// The plan's entry for a path; ManifestInvalid when the plan has none.
[[nodiscard]] std::expected<const ManifestFile*, GameError> find_plan_file(const std::vector<ManifestFile>& files,
                                                                           std::string_view path);

// Whether the package was installed (a failure is recorded); Cancelled is handed back.
[[nodiscard]] std::expected<bool, GameError> repair_full_package(RepairRun& run, const PackageEstimate& estimate,
                                                                 const std::vector<ManifestFile>& files);

// Downloads the items side by side, counting each as repaired, failed or not
// attempted; Cancelled and failures that escape are handed back.
[[nodiscard]] std::expected<void, GameError> repair_files_parallel(RepairRun& run, const std::vector<CheckIssue>& items,
                                                                   const Manifest& manifest);

}  // namespace tesk::game
