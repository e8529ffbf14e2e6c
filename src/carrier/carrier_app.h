#pragma once
// The desktop services as the carrier provides them: events go to the event
// streams, links are only written down (nothing is ever opened from a test),
// the last taskbar progress is kept for whoever asks, and save dialogs answer
// what the test set.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "carrier/event_hub.h"
#include "core/app_handle.h"
#include "platform/fake/fake_file_dialogs.h"

namespace tesk::carrier {

class CarrierApp final : public core::AppHandle {
 public:
  // Each opened link is also appended as a line to opened_log when given.
  CarrierApp(EventHub& events, std::optional<std::filesystem::path> opened_log);

  [[nodiscard]] core::EventSink& events() override { return events_; }
  [[nodiscard]] std::expected<void, core::OpenError> open_url(const std::string& url) override;
  void set_taskbar_progress(core::TaskbarProgress progress) override;
  // Written down like a link ("<label> <url>"); the test plays the browser.
  [[nodiscard]] std::expected<void, std::string> open_outside_window(const core::OutsidePageWindow& window,
                                                                    std::function<void()> gone) override;

  // Every save dialog answers the path in TESK_CARRIER_SAVE_AS (a cancel
  // without it); the test plays the player.
  [[nodiscard]] platform::FileDialogs* file_dialogs() override { return &dialogs_; }
  // Written down like a link ("reveal <path>").
  [[nodiscard]] std::expected<void, std::string> reveal_file(const std::filesystem::path& file) override;

  [[nodiscard]] core::TaskbarProgress taskbar() const;

 private:
  EventHub& events_;
  const std::optional<std::filesystem::path> opened_log_;
  mutable std::mutex mutex_;
  core::TaskbarProgress taskbar_;
  platform::FakeFileDialogs dialogs_;
};

// {"state": "none" | "indeterminate" | "normal" | "error", "percent": n}
[[nodiscard]] std::string taskbar_json(const core::TaskbarProgress& progress);

}  // namespace tesk::carrier
