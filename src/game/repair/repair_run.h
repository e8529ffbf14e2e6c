#pragma once
// The state of one repair run, shared by the steps of the run (repair_run.cpp),
// its file work (repair_files.cpp) and that work's downloads
// (repair_downloads.cpp). Owned by the repair thread; workers see it by
// reference and only through the reporter.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/busy.h"
#include "game/beta/beta.h"
#include "game/files/check_report.h"
#include "game/files/manifest.h"
#include "game/game_error.h"
#include "game/repair/repair.h"
#include "game/repair/repair_event.h"

namespace tesk::game {

struct RepairRun {
  const CheckReport& plan;
  std::filesystem::path root;
  BetaClientPtr beta;
  RepairReporter& reporter;
  core::CancelFlag cancel;
  const RepairServices& services;

  std::vector<RepairFailure> failures;
  std::optional<CheckReport> latest;
  std::uint64_t repaired = 0;
  std::uint64_t skipped = 0;
  std::uint64_t notAttempted = 0;
  std::uint64_t requiredBytes = 0;
  std::uint64_t availableBytes = 0;
  bool receiptWritten = false;
  bool receiptDeferred = false;

  // The counters, flags, failures and latest report with this ending.
  [[nodiscard]] RepairResult result(RepairOutcome outcome, std::optional<FailureKind> failure = std::nullopt,
                                    std::optional<std::string> plan_change = std::nullopt) const;
  // Free bytes on the game folder's volume, through the services.
  [[nodiscard]] std::optional<std::uint64_t> free_space() const;
};

// Rechecks, replaces and verifies the files; success, partial, failed,
// cancelled or planChanged "files" as a result, or a failure that escaped.
[[nodiscard]] std::expected<RepairResult, GameError> repair_files(RepairRun& run, const FetchedManifest& fetched);

}  // namespace tesk::game
