/*
 * Turns the state of a running update into JSON events for the page and limits how often the
 * download reports. UpdateProgress also sets the taskbar, so both show the same percentage.
 */
#include "update/update_events.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/events.h"

namespace tesk::update {

using namespace std::chrono_literals;

std::string serialize_update_event(const UpdateEvent& event) {
  nlohmann::ordered_json out;
  switch (event.type) {
    case UpdateEvent::Type::Progress:
      out = {{"type", "progress"}, {"percent", event.percent}, {"done", event.done}, {"total", event.total}};
      break;
    case UpdateEvent::Type::Verifying:
      out = {{"type", "verifying"}};
      break;
    case UpdateEvent::Type::Restarting:
      out = {{"type", "restarting"}};
      break;
    case UpdateEvent::Type::Failed:
      // The detail key is present even without a detail, with null as its value.
      out = {{"type", "failed"},
             {"code", event.failure.code},
             {"detail", event.failure.detail ? nlohmann::ordered_json(*event.failure.detail) : nullptr}};
      break;
    case UpdateEvent::Type::Cancelled:
      out = {{"type", "cancelled"}};
      break;
  }
  return out.dump();
}

void emit_update_event(core::AppHandle& app, const UpdateEvent& event) {
  app.events().emit(core::event_names::kUpdate, serialize_update_event(event));
}

std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total) {
  // Raising a total of 0 to 1 avoids dividing by zero.
  const double percent = static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(total, 1)) * 100.0;
  // The cast drops the fraction: 999 of 1000 is 99.9 and gives 99, so 100 is not shown early.
  return static_cast<std::uint32_t>(std::clamp(percent, 0.0, 100.0));
}

// last_ is computed with now_, so now_ must stay declared before it.
UpdateProgress::UpdateProgress(core::AppHandle& app, Clock now) : app_(app), now_(std::move(now)), last_(now_() - 1s) {}

void UpdateProgress::operator()(std::uint64_t done, std::uint64_t total) {
  const auto now = now_();
  if (done != total && now - last_ < 60ms) return;
  // Skipped calls leave last_ alone, or rapid calls could hold back reports indefinitely.
  last_ = now;
  const auto percent = progress_percent(done, total);
  app_.set_taskbar_progress({core::TaskbarProgress::State::Normal, static_cast<std::uint8_t>(percent)});
  UpdateEvent event;
  event.percent = percent;
  event.done = done;
  event.total = total;
  emit_update_event(app_, event);
}

}  // namespace tesk::update
