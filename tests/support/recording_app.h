#pragma once
// An AppHandle for tests: records every event, opened link and taskbar state.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app_handle.h"
#include "platform/fake/fake_file_dialogs.h"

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

  RecordingEventSink sink;
  platform::FakeFileDialogs dialogs;  // cancels until a test sets an answer
  std::vector<std::string> opened;
  std::vector<core::TaskbarProgress> taskbar;
  std::optional<std::string> open_failure;  // makes open_url fail with this text

 private:
  std::mutex mutex_;
};

}  // namespace tesk::test
