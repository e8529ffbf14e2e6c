#pragma once
// The repair: after the player has seen a check's result and confirmed it,
// the managed game files are brought back to what the game manifest says. The
// plan is that check result; the repair first proves that it still applies
// (channel, game folder, game not running, manifest, files), holds the
// game-folder lock for all of its file work, replaces only managed files and
// ends with a full verification and, when that is clean, a new receipt.
// Also the plain-text summary of the game files for error reports.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/app_handle.h"
#include "core/busy.h"
#include "core/errors.h"
#include "game/beta/beta.h"
#include "game/files/check_report.h"
#include "game/files/download.h"
#include "game/job_services.h"
#include "game/repair/repair_event.h"

namespace tesk::core {
struct Core;
class Dispatcher;
}  // namespace tesk::core

namespace tesk::game {

// What a repair takes from outside; tests point it at their own services.
struct RepairServices {
  GameJobServices job{};        // the hosts and the account renewal, shared with the check
  DownloadOptions downloads{};  // the client, sender and wait of the downloads
  RepairReporter::Clock clock;  // none: the steady clock
  // The program paths of the running processes; none: the system's.
  std::function<std::expected<std::vector<std::string>, std::error_code>()> running_programs;
  // Free bytes for the game folder's volume; none: available_space.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
};

// start_repair, cancel_repair (which also stops a running check) and
// repair_diagnostics, all sync.
void register_repair_commands(core::Dispatcher& dispatcher,
                              std::shared_ptr<const RepairServices> services = std::make_shared<RepairServices>());

// The body of the repair thread: every path ends with the stored result and
// one "finished" event, and clears repairing.
void run_repair(core::AppHandle& app, const std::shared_ptr<core::Core>& core, const CheckReport& plan,
                const core::CancelFlag& cancel, const RepairServices& services);

// True when the new report shows a file in a state the plan did not expect
// (a repairable file the plan did not list as repairable, or an unrepairable
// one it did not list as such), more bytes to download, or a full package
// the plan did not have. Fewer issues are no change.
[[nodiscard]] bool plan_changed(const CheckReport& plan, const CheckReport& report);

// Missing and content_mismatch: the states a repair replaces.
[[nodiscard]] bool is_repairable(FileState state);

// The failure's kind as a repair counts it: the default for a refused or
// failed download, otherwise by the error (disk full when the hint says so).
[[nodiscard]] FailureKind repair_failure_kind(const GameError& error, bool disk_full_hint, FailureKind default_kind);
// Whether no further file should be started after a failure of this kind:
// beta refused or unavailable, disk full, or a network failure other than a
// server's refusal of that one file.
[[nodiscard]] bool stops_repair(FailureKind kind, const GameError& error);

// The game-files summary, one line each, masked: no full paths, no home
// folder, no user name, no tokens. The diagnostics report stores the same lines.
[[nodiscard]] std::vector<std::string> repair_report_lines(const std::filesystem::path& game_folder,
                                                           const CheckReport* report,
                                                           const core::CommandError* check_failure,
                                                           const RepairResult* last_result);

}  // namespace tesk::game
