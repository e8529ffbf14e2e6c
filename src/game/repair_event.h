#pragma once
// "repair-event": what the check (and later the repair) tells the page, and
// the throttled reporter of the check's progress.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_handle.h"
#include "game/check_report.h"
#include "game/game_error.h"

namespace tesk::game {

namespace repair_event {
struct Scanning {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string path;
};
struct Checked {
  CheckReport result;
};
struct CheckFailed {
  FailureKind failure = FailureKind::Unknown;
  std::string detail;
};
struct CheckCancelled {};
}  // namespace repair_event

using RepairEvent =
    std::variant<repair_event::Scanning, repair_event::Checked, repair_event::CheckFailed, repair_event::CheckCancelled>;

// {"type": ..., then the variant's keys}, compact.
[[nodiscard]] std::string repair_event_json(const RepairEvent& event);

// Sends the event to every listener; a failure to send is ignored.
void emit_repair_event(core::AppHandle& app, const RepairEvent& event);

// At most one "scanning" event per 60 ms, but always the one for the last file;
// each sent event also moves the taskbar. Called from every check worker: the
// lock keeps the events in order.
class ScanReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{60};

  ScanReporter(core::AppHandle& app, Clock clock);

  void report(std::uint64_t done, std::uint64_t total, std::string_view path);

 private:
  core::AppHandle& app_;
  Clock clock_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_;  // the start until the first event
};

}  // namespace tesk::game
