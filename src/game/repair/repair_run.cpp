// The repair thread: the proofs that the plan still applies, the game-folder
// lock, the game-running probe, the file work, and the one ending every path
// goes through.

#include <algorithm>
#include <chrono>

#include "core/ascii.h"
#include "core/core.h"
#include "core/http_client.h"
#include "game/folder/directory.h"
#include "game/repair/repair_run.h"
#include "game/repair/repair_state.h"
#include "platform/process_images.h"

namespace tesk::game {
namespace {

// A failure that ends the run as a whole: one entry without a path.
RepairResult run_failure(RepairRun& run, const GameError& error) {
  const FailureKind kind = failure_kind(error, false, FailureKind::Unknown);
  run.failures.push_back({"", kind, game_error_text(error)});
  return run.result(RepairOutcome::Failed, kind);
}

// Failed gameRunning while any process runs a program from the folder's
// "java" folder, as configured or as the system resolves it; gameStateUnknown
// when the processes cannot be listed.
std::optional<RepairResult> probe_game(RepairRun& run, const std::filesystem::path& folder) {
  const std::string configured = path_text(folder / kJavaFolder);
  const auto canonical = canonical_game_root(folder);
  const std::string resolved = canonical ? path_text(*canonical / kJavaFolder) : configured;
  auto programs = run.services.running_programs ? run.services.running_programs() : platform::running_program_paths();
  if (!programs) return run.result(RepairOutcome::Failed, FailureKind::GameStateUnknown);
  if (any_under_folders(*programs, configured, resolved))
    return run.result(RepairOutcome::Failed, FailureKind::GameRunning);
  return std::nullopt;
}

// Everything under the lock: the probe, the manifest and the file work.
RepairResult repair_locked(RepairRun& run, const std::filesystem::path& folder) {
  if (auto refused = probe_game(run, folder)) return *refused;
  auto fetched = fetch_game_manifest(run.beta.get(), core::http_client(), run.services.job.endpoints);
  if (!fetched) return run_failure(run, fetched.error());
  if (!core::equals_ignoring_ascii_case(fetched->manifestSha256, run.plan.manifestSha256))
    return run.result(RepairOutcome::PlanChanged, std::nullopt, "manifest");
  if (auto valid = validate_manifest(run.root, fetched->manifest); !valid) return run_failure(run, valid.error());

  auto repaired = repair_files(run, *fetched);
  if (repaired) return std::move(*repaired);
  if (repaired.error().kind == GameErrorKind::Cancelled) return run.result(RepairOutcome::Cancelled);
  RepairResult failed = run_failure(run, repaired.error());
  if (run.repaired > 0) failed.outcome = RepairOutcome::Partial;
  return failed;
}

RepairResult repair(RepairRun& run) {
  run.reporter.report({"preparing", 0, 0, 0, 0, ""});
  const std::optional<std::string_view> beta_uuid =
      run.beta ? std::optional<std::string_view>(run.beta->account.uuid) : std::nullopt;
  if (channel_key(beta_uuid) != run.plan.channelKey)
    return run.result(RepairOutcome::PlanChanged, std::nullopt, "channel");
  if (run.root != run.plan.gameFolder) return run.result(RepairOutcome::PlanChanged, std::nullopt, "directory");

  auto lock = lock_game_folder(run.plan.gameFolder);
  if (!lock) {
    if (lock.error().kind == GameErrorKind::Busy) return run.result(RepairOutcome::Failed, FailureKind::Busy);
    run.failures.push_back({"", FailureKind::Unknown, game_error_text(lock.error())});
    return run.result(RepairOutcome::Failed, FailureKind::Unknown);
  }
  return repair_locked(run, run.plan.gameFolder);  // the lock goes when this returns
}

}  // namespace

void run_repair(core::AppHandle& app, const std::shared_ptr<core::Core>& core_ptr, const CheckReport& plan,
                const core::CancelFlag& cancel, const RepairServices& services) {
  core::Core& core = *core_ptr;
  RepairReporter reporter(
      app, services.clock ? services.clock : [] { return std::chrono::steady_clock::now(); });
  RepairRun run{plan, game_root(core.config), nullptr, reporter, cancel, services, {}, std::nullopt};

  RepairResult result;
  auto client = channel_client(app, core, job_sessions(services.job), services.job.endpoints.beta);
  if (client) {
    run.beta = std::move(*client);
    result = repair(run);
  } else {
    result = run_failure(run, client.error());
  }

  // The result is stored before repairing is cleared, so the next job cannot
  // start in between; the stored flag is dropped only when it is this run's,
  // so a later job's flag is never taken away.
  core.repair->with([&](RepairState& state) {
    if (state.cancel && *state.cancel == cancel) state.cancel.reset();
    state.result = std::make_shared<const RepairResult>(result);
    if (result.latest) state.report = std::make_shared<const CheckReport>(*result.latest);
  });
  core.busy.with([](core::BusyFlags& flags) { flags.repairing = false; });

  const bool bad = result.outcome == RepairOutcome::Partial || result.outcome == RepairOutcome::Failed;
  app.set_taskbar_progress({bad ? core::TaskbarProgress::State::Error : core::TaskbarProgress::State::None, 0});
  emit_repair_event(app, repair_event::Finished{std::move(result)});
}

}  // namespace tesk::game
