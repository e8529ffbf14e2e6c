/*
 * Turns the events and the result of a check or repair into JSON text and limits how often
 * progress goes out. An event passes through ToJson, which builds the object for its variant
 * alternative, then through compact, and emit_repair_event hands the text to the app's events. The
 * two reporters sit in front of that path: they read the clock, drop a report that comes too
 * early, and otherwise move the taskbar before they emit. One builder serves both the standalone
 * result text and the finished event, so their keys cannot drift apart.
 */
#include "game/repair/repair_event.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "game/files/check_report_json.h"

namespace tesk::game {
namespace {

using nlohmann::ordered_json;

ordered_json progress_json(const RepairProgress& p) {
  return {{"stage", p.stage},         {"doneFiles", p.doneFiles},   {"totalFiles", p.totalFiles},
          {"doneBytes", p.doneBytes}, {"totalBytes", p.totalBytes}, {"path", p.path}};
}

ordered_json result_json(const RepairResult& r) {
  // Starts as an array so that a result without failures gives [] and not null.
  ordered_json failures = ordered_json::array();
  for (const auto& f : r.failures)
    failures.push_back({{"path", f.path}, {"failure", failure_kind_word(f.failure)}, {"detail", f.detail}});
  ordered_json out;
  out["outcome"] = repair_outcome_word(r.outcome);
  // An empty optional becomes null, so the key is present either way.
  out["planChange"] = r.planChange ? ordered_json(*r.planChange) : ordered_json(nullptr);
  out["failure"] = r.failure ? ordered_json(failure_kind_word(*r.failure)) : ordered_json(nullptr);
  out["failures"] = std::move(failures);
  out["repaired"] = r.repaired;
  out["skipped"] = r.skipped;
  out["notAttempted"] = r.notAttempted;
  out["receiptWritten"] = r.receiptWritten;
  out["receiptDeferred"] = r.receiptDeferred;
  out["latest"] = r.latest ? check_report_json(*r.latest) : ordered_json(nullptr);
  out["requiredBytes"] = r.requiredBytes;
  out["availableBytes"] = r.availableBytes;
  return out;
}

std::string compact(const ordered_json& value) {
  // An indent of -1 keeps the text on one line; the replace handler puts U+FFFD for invalid UTF-8
  // in a path or detail, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Bytes when the stage has any, else files, else indeterminate.
core::TaskbarProgress taskbar_for(std::uint64_t done_bytes, std::uint64_t total_bytes, std::uint64_t done_files,
                                  std::uint64_t total_files) {
  // Rounds down and caps at 100: 199 of 200 gives 99, 250 of 200 gives 100. The total must not be
  // zero, which the callers below test first.
  const auto percent = [](std::uint64_t done, std::uint64_t total) {
    return static_cast<std::uint8_t>(std::min(done, total) * 100 / total);
  };
  if (total_bytes != 0) return {core::TaskbarProgress::State::Normal, percent(done_bytes, total_bytes)};
  if (total_files != 0) return {core::TaskbarProgress::State::Normal, percent(done_files, total_files)};
  return {core::TaskbarProgress::State::Indeterminate, 0};
}

// Visitor for RepairEvent: a new alternative needs its own overload here, or std::visit does not
// compile.
struct ToJson {
  ordered_json operator()(const repair_event::Scanning& e) const {
    return {{"type", "scanning"}, {"done", e.done}, {"total", e.total}, {"path", e.path}};
  }
  ordered_json operator()(const repair_event::Checked& e) const {
    return {{"type", "checked"}, {"result", check_report_json(e.result)}};
  }
  ordered_json operator()(const repair_event::CheckFailed& e) const {
    return {{"type", "checkFailed"}, {"failure", failure_kind_word(e.failure)}, {"detail", e.detail}};
  }
  ordered_json operator()(const repair_event::CheckCancelled&) const { return {{"type", "checkCancelled"}}; }
  ordered_json operator()(const repair_event::Progress& e) const {
    return {{"type", "progress"}, {"progress", progress_json(e.progress)}};
  }
  ordered_json operator()(const repair_event::Finished& e) const {
    return {{"type", "finished"}, {"result", result_json(e.result)}};
  }
};

}  // namespace

std::string_view repair_outcome_word(RepairOutcome outcome) {
  switch (outcome) {
    case RepairOutcome::Success:
      return "success";
    case RepairOutcome::Partial:
      return "partial";
    case RepairOutcome::Failed:
      return "failed";
    case RepairOutcome::Cancelled:
      return "cancelled";
    case RepairOutcome::PlanChanged:
      return "planChanged";
  }
  // Reached only by a value outside the enumerators.
  return "failed";
}

std::string repair_result_json_text(const RepairResult& result) { return compact(result_json(result)); }

std::string repair_event_json(const RepairEvent& event) { return compact(std::visit(ToJson{}, event)); }

void emit_repair_event(core::AppHandle& app, const RepairEvent& event) {
  app.events().emit(core::event_names::kRepair, repair_event_json(event));
}

// last_ is read through clock_, so clock_ must stay declared before it and must not be empty.
ScanReporter::ScanReporter(core::AppHandle& app, Clock clock) : app_(app), clock_(std::move(clock)), last_(clock_()) {}

void ScanReporter::report(std::uint64_t done, std::uint64_t total, std::string_view path) {
  const std::scoped_lock lock(mutex_);
  const auto now = clock_();
  // With the last event at 0 ms, a report at 59 ms is dropped and one at 60 ms is sent. A dropped
  // report leaves last_ alone, so steady reports cannot postpone the next event.
  if (done != total && now - last_ < kInterval) return;
  last_ = now;
  app_.set_taskbar_progress(taskbar_for(0, 0, done, total));
  emit_repair_event(app_, repair_event::Scanning{done, total, std::string(path)});
}

RepairReporter::RepairReporter(core::AppHandle& app, Clock clock)
    : app_(app), clock_(std::move(clock)), last_(clock_()) {}

void RepairReporter::report(const RepairProgress& progress) {
  const std::scoped_lock lock(mutex_);
  const auto now = clock_();
  // Equal counts include 0 of 0, so a stage without file counts, such as "preparing", is not held
  // back.
  if (progress.doneFiles != progress.totalFiles && now - last_ < kInterval) return;
  last_ = now;
  app_.set_taskbar_progress(
      taskbar_for(progress.doneBytes, progress.totalBytes, progress.doneFiles, progress.totalFiles));
  emit_repair_event(app_, repair_event::Progress{progress});
}

}  // namespace tesk::game
