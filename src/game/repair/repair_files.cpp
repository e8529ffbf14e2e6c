// The file work of a repair as a list of steps: the recheck against the plan,
// the disk-space test, the channel-jar cache, the full package or the single
// downloads, and then the verification and the receipt.

#include <algorithm>
#include <optional>
#include <set>

#include "core/sizes.h"
#include "core/try.h"
#include "game/files/check.h"
#include "game/folder/directory.h"
#include "game/install/channel_jars.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"
#include "game/repair/repair_downloads.h"
#include "game/repair/repair_run.h"

namespace tesk::game {

RepairResult RepairRun::result(RepairOutcome outcome, std::optional<FailureKind> failure,
                               std::optional<std::string> plan_change) const {
  RepairResult out;
  out.outcome = outcome;
  out.planChange = std::move(plan_change);
  out.failure = failure;
  out.failures = failures;
  out.repaired = repaired;
  out.skipped = skipped;
  out.notAttempted = notAttempted;
  out.receiptWritten = receiptWritten;
  out.receiptDeferred = receiptDeferred;
  out.latest = latest;
  out.requiredBytes = requiredBytes;
  out.availableBytes = availableBytes;
  return out;
}

std::optional<std::uint64_t> RepairRun::free_space() const {
  return services.free_space ? services.free_space(root) : available_space(root);
}

bool is_repairable(FileState state) { return state == FileState::Missing || state == FileState::ContentMismatch; }

bool plan_changed(const CheckReport& plan, const CheckReport& report) {
  std::set<std::string> repairable;
  std::set<std::string> others;
  for (const auto& issue : plan.issues) (is_repairable(issue.state) ? repairable : others).insert(issue.path);
  for (const auto& issue : report.issues) {
    const auto& expected = is_repairable(issue.state) ? repairable : others;
    if (!expected.contains(issue.path)) return true;
  }
  return report.downloadBytes > plan.downloadBytes || (report.fullPackage && !plan.fullPackage);
}

namespace {

std::vector<CheckIssue> repair_items(const CheckReport& report) {
  std::vector<CheckIssue> items;
  for (const auto& issue : report.issues)
    if (is_repairable(issue.state)) items.push_back(issue);
  return items;
}

std::expected<CheckReport, GameError> recheck(RepairRun& run, const FetchedManifest& fetched, std::string_view stage) {
  auto report = check_files(
      run.root, fetched,
      [&](std::uint64_t done, std::uint64_t total, std::string_view path) {
        run.reporter.report({std::string(stage), done, total, 0, 0, std::string(path)});
      },
      run.cancel);
  if (report)
    report->channelKey = channel_key(run.beta ? std::optional<std::string_view>(run.beta->account.uuid) : std::nullopt);
  return report;
}

// The receipt after a clean verification, unless files of the last
// installation would have to go first: the repair deletes nothing.
RepairResult finish_clean(RepairRun& run, const Manifest& manifest) {
  auto obsolete = plan_obsolete_files(run.root, manifest.files);
  if (obsolete && obsolete->empty()) {
    const auto installed = read_installed_manifest(run.root);
    auto written = guard_game_path(run.root, installed_manifest_path(run.root));
    if (written) written = write_installed_manifest(run.root, manifest);
    if (!written) {
      const FailureKind kind = failure_kind(written.error(), false, FailureKind::Unknown);
      run.failures.push_back({std::string(kInstalledManifestPath), kind, game_error_text(written.error())});
      return run.result(RepairOutcome::Partial, kind);
    }
    run.receiptWritten = true;
    if (installed && channel_switched(*installed, manifest))
      prune_channel_jars(run.root, installed->files, manifest.files);
  } else {
    run.receiptDeferred = true;
  }
  clean_package_folder(run.root);
  return run.result(RepairOutcome::Success);
}

// What the steps of the file work share besides the run.
struct FileWork {
  FileWork(RepairRun& run_, const FetchedManifest& fetched_) : run(run_), fetched(fetched_) {}

  RepairRun& run;
  const FetchedManifest& fetched;
  // What the first recheck found to replace; the final count is over these.
  std::vector<CheckIssue> items;
  // What is left to replace once the channel jars gave back what they could.
  std::vector<CheckIssue> replacing;
  bool restored_any = false;
  bool package_failed = false;

  [[nodiscard]] const Manifest& manifest() const { return fetched.manifest; }
  [[nodiscard]] const CheckReport& latest() const { return *run.latest; }
};

// A step goes on (nothing), ends the repair with a result, or hands back a
// failure that escaped (Cancelled among them).
using StepOutcome = std::expected<std::optional<RepairResult>, GameError>;
using Step = StepOutcome (*)(FileWork&);
StepOutcome go_on() { return std::optional<RepairResult>(); }

RepairResult plan_change(const RepairRun& run) { return run.result(RepairOutcome::PlanChanged, std::nullopt, "files"); }

// The files must still be as the plan found them.
StepOutcome recheck_plan(FileWork& work) {
  RepairRun& run = work.run;
  auto report = TESK_TRY(recheck(run, work.fetched, "rechecking"));
  run.latest = std::move(report);
  if (plan_changed(run.plan, work.latest())) return plan_change(run);
  work.items = repair_items(work.latest());
  const std::uint64_t planned = run.plan.missing + run.plan.mismatched;
  run.skipped = planned > work.items.size() ? planned - work.items.size() : 0;
  return go_on();
}

StepOutcome test_free_space(FileWork& work) {
  RepairRun& run = work.run;
  std::uint64_t needed = work.latest().downloadBytes;
  if (work.latest().fullPackage)  // the archive and its extracted files both need room
    for (const auto& item : work.items) needed = core::add_saturating(needed, item.size);
  if (const auto free = run.free_space()) {
    run.requiredBytes = needed;
    run.availableBytes = *free;
    if (*free < needed) return run.result(RepairOutcome::Failed, FailureKind::DiskFull);
  }
  return go_on();
}

// The other channel's jars are kept aside before any of them is replaced.
StepOutcome stash_switched_channel(FileWork& work) {
  RepairRun& run = work.run;
  const auto installed = read_installed_manifest(run.root);
  if (installed && channel_switched(*installed, work.manifest())) {
    TESK_TRY(stash_channel_jars(run.root, installed->files, work.manifest().files, run.cancel));
  }
  return go_on();
}

StepOutcome restore_channel_jars(FileWork& work) {
  RepairRun& run = work.run;
  for (const auto& item : work.items) {
    auto file = TESK_TRY(find_plan_file(work.manifest().files, item.path));
    auto target = TESK_TRY(check_manifest_path(run.root, (file)->path));
    auto restored = TESK_TRY(restore_from_channel_jar(run.root, *file, target, run.cancel));
    work.restored_any = work.restored_any || restored;
  }
  return go_on();
}

// Only what the jars did not give back is left to download.
StepOutcome recheck_restored(FileWork& work) {
  RepairRun& run = work.run;
  if (work.restored_any) {
    auto again = TESK_TRY(recheck(run, work.fetched, "rechecking"));
    run.latest = std::move(again);
    if (plan_changed(run.plan, work.latest())) return plan_change(run);
  }
  work.replacing = repair_items(work.latest());
  return go_on();
}

StepOutcome install_full_package(FileWork& work) {
  if (!work.latest().fullPackage) return go_on();
  auto installed = TESK_TRY(repair_full_package(work.run, *work.latest().fullPackage, work.manifest().files));
  if (!installed) {
    work.run.notAttempted = work.replacing.size();
    work.package_failed = true;
  }
  return go_on();
}

// After a package, the downloads find most files already right and skip them.
StepOutcome download_single_files(FileWork& work) {
  if (work.package_failed) return go_on();
  TESK_TRY(repair_files_parallel(work.run, work.replacing, work.manifest()));
  return go_on();
}

// The ending once every step went on: a full verification.
std::expected<RepairResult, GameError> verify(FileWork& work) {
  RepairRun& run = work.run;
  auto final_report = TESK_TRY(recheck(run, work.fetched, "verifying"));
  // A file that verifies but failed on the way (an archive not wholly unpacked)
  // is not repaired, and the repair is no success while anything failed.
  std::set<std::string> still_wrong;
  for (const auto& issue : final_report.issues) still_wrong.insert(issue.path);
  for (const auto& failure : run.failures) still_wrong.insert(failure.path);
  run.repaired = static_cast<std::uint64_t>(std::count_if(
      work.items.begin(), work.items.end(), [&](const CheckIssue& item) { return !still_wrong.contains(item.path); }));
  const bool clean = final_report.issues.empty() && run.failures.empty();
  run.latest = std::move(final_report);
  if (clean) return finish_clean(run, work.manifest());

  std::optional<FailureKind> first;
  if (!run.failures.empty()) first = run.failures.front().failure;
  return run.result(run.repaired == 0 ? RepairOutcome::Failed : RepairOutcome::Partial, first);
}

struct StepEntry {
  Step run;
  bool replaces;  // skipped when nothing is to be replaced
};

constexpr StepEntry kSteps[] = {
    {recheck_plan, false},         {test_free_space, true},  {stash_switched_channel, true},
    {restore_channel_jars, true},  {recheck_restored, true}, {install_full_package, true},
    {download_single_files, true},
};

}  // namespace

std::expected<RepairResult, GameError> repair_files(RepairRun& run, const FetchedManifest& fetched) {
  FileWork work(run, fetched);
  for (const StepEntry& step : kSteps) {
    if (step.replaces && work.items.empty()) continue;
    auto outcome = step.run(work);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) return std::move(**outcome);
  }
  return verify(work);
}

}  // namespace tesk::game
