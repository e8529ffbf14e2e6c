/*
 * Stands in for the desktop by recording requests: links, outside windows and reveals all pass
 * through open_url, which appends one line each to an optional log. Trashing is handed to the
 * platform instead. One mutex guards both the log writes and the last taskbar progress, so lines
 * from different threads do not mix.
 */
#include "carrier/carrier_app.h"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace tesk::carrier {

namespace {

// An unset and an empty variable count the same. The constructor reads it once, so later changes
// have no effect.
std::optional<std::filesystem::path> save_answer() {
  const char* path = std::getenv("TESK_CARRIER_SAVE_AS");
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

CarrierApp::CarrierApp(EventHub& events, std::optional<std::filesystem::path> opened_log)
    : events_(events), opened_log_(std::move(opened_log)), dialogs_(save_answer()) {}

std::expected<void, core::OpenError> CarrierApp::open_url(const std::string& url) {
  const std::scoped_lock lock(mutex_);
  // Without a log the link is dropped and the call still succeeds.
  if (opened_log_) {
    // Reopened in append mode for each link, keeping earlier lines. A failed open also surfaces at
    // the flush below.
    std::ofstream log(*opened_log_, std::ios::app);
    log << url << '\n';
    // The link counts as opened only when the test can see it.
    if (!log.flush()) return std::unexpected(core::OpenError{"cannot write " + opened_log_->string()});
  }
  return {};
}

std::expected<void, std::string> CarrierApp::open_outside_window(const core::OutsidePageWindow& window,
                                                                 std::function<void()>) {
  // open_url locks the mutex itself, so it must not be held here. The callback is never called.
  if (auto written = open_url(window.label + " " + window.url); !written)
    return std::unexpected(written.error().description);
  return {};
}

std::expected<void, std::string> CarrierApp::Files::reveal(const std::filesystem::path& item) {
  if (auto written = app_.open_url("reveal " + item.string()); !written)
    return std::unexpected(written.error().description);
  return {};
}

std::expected<void, std::string> CarrierApp::Files::trash(const std::filesystem::path& item) {
  return platform::move_to_trash(item);
}

void CarrierApp::set_taskbar_progress(core::TaskbarProgress progress) {
  const std::scoped_lock lock(mutex_);
  taskbar_ = progress;
}

core::TaskbarProgress CarrierApp::taskbar() const {
  const std::scoped_lock lock(mutex_);
  return taskbar_;
}

std::string taskbar_json(const core::TaskbarProgress& progress) {
  const char* state = "none";
  switch (progress.state) {
    case core::TaskbarProgress::State::None:
      state = "none";
      break;
    case core::TaskbarProgress::State::Indeterminate:
      state = "indeterminate";
      break;
    case core::TaskbarProgress::State::Normal:
      state = "normal";
      break;
    case core::TaskbarProgress::State::Error:
      state = "error";
      break;
  }
  // Needs no escaping, as the state is one of four fixed words: {"state":"normal","percent":40}.
  return std::string("{\"state\":\"") + state + "\",\"percent\":" + std::to_string(progress.percent) + "}";
}

}  // namespace tesk::carrier
