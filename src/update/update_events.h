#pragma once
// The self-update's progress as the page sees it ("update-event") and the
// throttled download progress that feeds it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/errors.h"

namespace tesk::update {

struct UpdateEvent {
  enum class Type { Progress, Verifying, Restarting, Failed, Cancelled };
  Type type = Type::Progress;
  std::uint32_t percent = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  core::CommandError failure{};  // Failed only

  [[nodiscard]] static UpdateEvent of(Type type) {
    UpdateEvent event;
    event.type = type;
    return event;
  }
};

[[nodiscard]] std::string serialize_update_event(const UpdateEvent& event);
void emit_update_event(core::AppHandle& app, const UpdateEvent& event);

// The download's progress callback: reports at most every 60 ms, and always
// when the download is complete. The first call always reports.
class UpdateProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  UpdateProgress(core::AppHandle& app, Clock now);
  void operator()(std::uint64_t done, std::uint64_t total);

 private:
  core::AppHandle& app_;
  Clock now_;
  std::chrono::steady_clock::time_point last_;
};

// Whole percent of done in total (0 of 0 is 0), limited to 0..100.
[[nodiscard]] std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total);

}  // namespace tesk::update
