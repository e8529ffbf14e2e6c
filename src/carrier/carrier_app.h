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
#include "platform/file_manager.h"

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

  // Reveals are written down ("reveal <path>"); the trash is the real one.
  [[nodiscard]] platform::FileManager* file_manager() override { return &files_; }
  // Every save dialog answers the path in TESK_CARRIER_SAVE_AS (a cancel
  // without it); the test plays the player.
  [[nodiscard]] platform::FileDialogs* file_dialogs() override { return &dialogs_; }

  [[nodiscard]] core::TaskbarProgress taskbar() const;

 private:
  class Files final : public platform::FileManager {
   public:
    explicit Files(CarrierApp& app) : app_(app) {}
    std::expected<void, std::string> reveal(const std::filesystem::path& item) override;
    std::expected<void, std::string> trash(const std::filesystem::path& item) override;

   private:
    CarrierApp& app_;
  };

  EventHub& events_;
  const std::optional<std::filesystem::path> opened_log_;
  mutable std::mutex mutex_;
  core::TaskbarProgress taskbar_;
  Files files_{*this};
  platform::FakeFileDialogs dialogs_;
};

// {"state": "none" | "indeterminate" | "normal" | "error", "percent": n}
[[nodiscard]] std::string taskbar_json(const core::TaskbarProgress& progress);

}  // namespace tesk::carrier
