#pragma once
// An AppHandle for tests: records every event, opened link and taskbar state.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_handle.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/recording_file_manager.h"

namespace tesk::test {

class RecordingEventSink final : public core::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    const std::scoped_lock lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
  }
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> events() const {
    const std::scoped_lock lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

class RecordingApp final : public core::AppHandle {
 public:
  core::EventSink& events() override { return sink; }
  std::expected<void, core::OpenError> open_url(const std::string& url) override {
    const std::scoped_lock lock(mutex_);
    opened.push_back(url);
    if (open_failure) return std::unexpected(core::OpenError{*open_failure});
    return {};
  }
  void set_taskbar_progress(core::TaskbarProgress progress) override {
    const std::scoped_lock lock(mutex_);
    taskbar.push_back(progress);
  }

  platform::FileDialogs* file_dialogs() override { return &dialogs; }
  platform::FileManager* file_manager() override { return &files; }

  // A window "opens" by handing its page to the browser the test set, which
  // runs on a thread of its own; without one nothing visits the page.
  std::expected<void, std::string> open_outside_window(const core::OutsidePageWindow& window,
                                                       std::function<void()> gone) override {
    std::function<void(core::OutsidePageWindow)> visit;
    {
      const std::scoped_lock lock(mutex_);
      if (window_failure) return std::unexpected(*window_failure);
      windows.push_back(window);
      window_gone = std::move(gone);
      visit = browser;
    }
    if (visit) {
      if (browser_thread.joinable()) browser_thread.join();
      browser_thread = std::thread([visit, window] { visit(window); });
    }
    return {};
  }
  void close_outside_window(const std::string& label) override {
    const std::scoped_lock lock(mutex_);
    closed_windows.push_back(label);
  }
  // The site windows a test hands in (none: the host shows none).
  core::SiteWindows* site_windows() override { return site_windows_for_test; }
  [[nodiscard]] std::vector<std::string> opened_links() const {
    const std::scoped_lock lock(mutex_);
    return opened;
  }
  // Waits until the browser has seen every answer.
  void wait_for_browser() {
    if (browser_thread.joinable()) browser_thread.join();
  }
  // The player closes the window by hand.
  void close_window_by_hand() {
    std::function<void()> gone;
    {
      const std::scoped_lock lock(mutex_);
      gone = window_gone;
    }
    if (gone) gone();
  }
  [[nodiscard]] std::vector<std::string> closed() const {
    const std::scoped_lock lock(mutex_);
    return closed_windows;
  }
  ~RecordingApp() override {
    if (browser_thread.joinable()) browser_thread.join();
  }

  RecordingEventSink sink;
  platform::FakeFileDialogs dialogs;  // cancels until a test sets an answer
  platform::RecordingFileManager files;
  std::vector<std::string> opened;
  std::vector<core::TaskbarProgress> taskbar;
  std::optional<std::string> open_failure;  // makes open_url fail with this text
  std::vector<core::OutsidePageWindow> windows;
  std::function<void(core::OutsidePageWindow)> browser;
  std::optional<std::string> window_failure;  // makes open_outside_window fail with this text
  core::SiteWindows* site_windows_for_test = nullptr;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> closed_windows;
  std::function<void()> window_gone;
  std::thread browser_thread;
};

}  // namespace tesk::test
