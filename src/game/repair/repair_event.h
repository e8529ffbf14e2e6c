#pragma once
// "repair-event": what the check and the repair tell the page, the records of
// a repair's progress and result, and the throttled reporters of both.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_handle.h"
#include "game/files/check_report.h"
#include "game/game_error.h"

namespace tesk::game {

// Where a repair is: stage "preparing", "rechecking", "downloadingPackage",
// "installingPackage", "repairing" or "verifying", with its counts.
struct RepairProgress {
  std::string stage;
  std::uint64_t doneFiles = 0;
  std::uint64_t totalFiles = 0;
  std::uint64_t doneBytes = 0;
  std::uint64_t totalBytes = 0;
  std::string path;

  friend bool operator==(const RepairProgress&, const RepairProgress&) = default;
};

// One failure of a repair; an empty path for one that concerns no single file.
struct RepairFailure {
  std::string path;
  FailureKind failure = FailureKind::Unknown;
  std::string detail;

  friend bool operator==(const RepairFailure&, const RepairFailure&) = default;
};

enum class RepairOutcome : std::uint8_t { Success, Partial, Failed, Cancelled, PlanChanged };

// "success", "partial", "failed", "cancelled", "planChanged".
[[nodiscard]] std::string_view repair_outcome_word(RepairOutcome outcome);

struct RepairResult {
  RepairOutcome outcome = RepairOutcome::Failed;
  std::optional<std::string> planChange;  // "channel", "directory", "manifest" or "files"
  std::optional<FailureKind> failure;
  std::vector<RepairFailure> failures;
  std::uint64_t repaired = 0;
  std::uint64_t skipped = 0;
  std::uint64_t notAttempted = 0;
  bool receiptWritten = false;
  bool receiptDeferred = false;
  std::optional<CheckReport> latest;
  std::uint64_t requiredBytes = 0;
  std::uint64_t availableBytes = 0;

  friend bool operator==(const RepairResult&, const RepairResult&) = default;
};

// The result as the page reads it, keys in field order.
[[nodiscard]] std::string repair_result_json_text(const RepairResult& result);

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
struct Progress {
  RepairProgress progress;
};
struct Finished {
  RepairResult result;
};
}  // namespace repair_event

using RepairEvent = std::variant<repair_event::Scanning, repair_event::Checked, repair_event::CheckFailed,
                                 repair_event::CheckCancelled, repair_event::Progress, repair_event::Finished>;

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

// The repair's reporter, one per run: a progress report within 60 ms of the
// last sent one is dropped unless its doneFiles equals its totalFiles; each
// sent one moves the taskbar (bytes, else files, else indeterminate). Called
// from the repair thread and every repair worker: the lock keeps the events
// in order.
class RepairReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{60};

  RepairReporter(core::AppHandle& app, Clock clock);

  void report(const RepairProgress& progress);

 private:
  core::AppHandle& app_;
  Clock clock_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_;  // the start of the run until the first event
};

}  // namespace tesk::game
