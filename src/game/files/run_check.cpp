// The check thread: from the configured channel to one event and the stored outcome.

#include <chrono>

#include "core/core.h"
#include "core/try.h"
#include "game/beta/beta.h"
#include "game/files/check.h"
#include "game/folder/directory.h"
#include "game/repair/repair_event.h"
#include "game/repair/repair_state.h"

namespace tesk::game {
namespace {

std::expected<CheckReport, GameError> check_configured_channel(core::AppHandle& app, core::Core& core,
                                                               ScanReporter& reporter, const core::CancelFlag& cancel,
                                                               const GameJobServices& services) {
  const auto root = game_root(core.config);  // no folder lock: the check only reads
  auto beta = TESK_TRY(channel_client(app, core, job_sessions(services), services.endpoints.beta));
  auto fetched = TESK_TRY(fetch_game_manifest(beta.get(), core::http_client(), services.endpoints));
  TESK_TRY(validate_manifest(root, fetched.manifest));
  auto report = check_files(
      root, fetched,
      [&](std::uint64_t done, std::uint64_t total, std::string_view path) { reporter.report(done, total, path); },
      cancel);
  if (!report) return report;
  report->channelKey = channel_key(beta ? std::optional<std::string_view>((beta)->account.uuid) : std::nullopt);
  return report;
}

}  // namespace

void run_check(core::AppHandle& app, const std::shared_ptr<core::Core>& core_ptr, const core::CancelFlag& cancel,
               const GameJobServices& services) {
  core::Core& core = *core_ptr;
  ScanReporter reporter(app, [] { return std::chrono::steady_clock::now(); });
  const auto outcome = check_configured_channel(app, core, reporter, cancel, services);

  RepairEvent event = repair_event::CheckCancelled{};
  bool failed = false;
  // The outcome is stored before repairing is cleared, so the next check cannot
  // start in between; the stored flag is dropped only when it is this check's,
  // so a later job's flag is never taken away.
  core.repair->with([&](RepairState& repair) {
    if (repair.cancel && *repair.cancel == cancel) repair.cancel.reset();
    if (outcome) {
      repair.report = std::make_shared<const CheckReport>(*outcome);
      event = repair_event::Checked{*outcome};
    } else if (outcome.error().kind != GameErrorKind::Cancelled) {
      const FailureKind kind = failure_kind(outcome.error(), false, FailureKind::Unknown);
      std::string text = game_error_text(outcome.error());
      repair.check_failure = core::error_text("repair.failure." + std::string(failure_kind_word(kind)), text);
      event = repair_event::CheckFailed{kind, std::move(text)};
      failed = true;
    }
  });
  core.busy.with([](core::BusyFlags& flags) { flags.repairing = false; });

  app.set_taskbar_progress({failed ? core::TaskbarProgress::State::Error : core::TaskbarProgress::State::None, 0});
  emit_repair_event(app, event);
}

}  // namespace tesk::game
