/*
 * Turns check events into JSON for the page and limits how often progress is sent. Workers go
 * through report, which under one mutex decides by time whether to pass a step on, moves the
 * taskbar and then emits. The other events can go straight to emit_repair_event.
 */
#include "game/repair_event.h"

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "game/check_report_json.h"

namespace tesk::game {
namespace {

using nlohmann::ordered_json;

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
};

}  // namespace

// A byte that is not valid UTF-8 in a path or detail is written as the replacement character; the
// default handler would throw instead.
std::string repair_event_json(const RepairEvent& event) {
  return std::visit(ToJson{}, event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emit_repair_event(core::AppHandle& app, const RepairEvent& event) {
  app.events().emit(core::event_names::kRepair, repair_event_json(event));
}

ScanReporter::ScanReporter(core::AppHandle& app, Clock clock)
    : app_(app), clock_(std::move(clock)), last_(clock_()) {}

void ScanReporter::report(std::uint64_t done, std::uint64_t total, std::string_view path) {
  const std::scoped_lock lock(mutex_);
  const auto now = clock_();
  if (done != total && now - last_ < kInterval) return;
  last_ = now;
  core::TaskbarProgress progress;
  if (total != 0) {
    progress.state = core::TaskbarProgress::State::Normal;
    // Multiplying first keeps the fraction: 1 of 3 gives 100 / 3 = 33, while min holds the result
    // at 100 when done exceeds total.
    progress.percent = static_cast<std::uint8_t>(std::min(done, total) * 100 / total);
  } else {
    progress.state = core::TaskbarProgress::State::Indeterminate;
  }
  app_.set_taskbar_progress(progress);
  emit_repair_event(app_, repair_event::Scanning{done, total, std::string(path)});
}

}  // namespace tesk::game
