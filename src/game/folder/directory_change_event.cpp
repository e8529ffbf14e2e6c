/*
 * Turns the events of a folder change into JSON text and sends them to the page. Closing events go
 * directly through emit_directory_event, while stages pass through DirectoryProgress, which thins
 * them out and sets the taskbar first. Its mutex covers both the time of the last report and the
 * sending.
 */
#include "game/folder/directory_change_event.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "core/events.h"

namespace tesk::game {
namespace {

using nlohmann::ordered_json;

// An absent text stays in the object as null, so the key is present either way.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

struct ToJson {
  ordered_json operator()(const directory_event::Progress& e) const {
    return {{"type", "progress"}, {"stage", e.stage}, {"done", e.done}, {"total", e.total}};
  }
  ordered_json operator()(const directory_event::Failed& e) const {
    return {{"type", "failed"}, {"code", e.error.code}, {"detail", optional_text(e.error.detail)}};
  }
  ordered_json operator()(const directory_event::Finished& e) const {
    ordered_json result = {{"oldRootKept", optional_text(e.result.oldRootKept)},
                           {"cleanupFailed", e.result.cleanupFailed}};
    return {{"type", "finished"}, {"result", std::move(result)}, {"gameRoot", e.gameRoot}};
  }
};

}  // namespace

std::string directory_event_json(const DirectoryEvent& event) {
  // Linux paths may hold bytes that are not UTF-8. They are replaced here, where the default
  // handler would throw.
  return std::visit(ToJson{}, event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emit_directory_event(core::AppHandle& app, const DirectoryEvent& event) {
  app.events().emit(core::event_names::kDirectory, directory_event_json(event));
}

void DirectoryProgress::report(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  // Sent under the lock so that two threads' reports cannot overtake each other.
  const std::scoped_lock lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // After a report at 0 ms, copying at 40 ms is dropped and at 70 ms sent, while another stage at
  // 40 ms goes through. A dropped report leaves last_ alone, so a fast stream still gets one out
  // every 60 ms or so.
  if (stage == directory_stage::kCopying && last_ && now - *last_ < kCopyInterval) return;
  last_ = now;
  core::TaskbarProgress progress;
  if (total > 0) {
    progress.state = core::TaskbarProgress::State::Normal;
    // 3 of 8 bytes gives 37. The min keeps a done beyond total at 100.
    progress.percent = static_cast<std::uint8_t>(std::min(done, total) * 100 / total);
  } else {
    progress.state = core::TaskbarProgress::State::Indeterminate;
  }
  app_.set_taskbar_progress(progress);
  emit_directory_event(app_, directory_event::Progress{std::string(stage), done, total});
}

}  // namespace tesk::game
