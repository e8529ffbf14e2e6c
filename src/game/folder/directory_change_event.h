#pragma once
// The page event "directory-event" of the game-folder change, and the reporter
// that sends its progress stages to the page and the taskbar.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/errors.h"

namespace tesk::core {
class AppHandle;
}

namespace tesk::game {

namespace directory_stage {
inline constexpr std::string_view kPreparing = "preparing";
inline constexpr std::string_view kMoving = "moving";
inline constexpr std::string_view kScanning = "scanning";
inline constexpr std::string_view kCopying = "copying";
inline constexpr std::string_view kSwitching = "switching";
inline constexpr std::string_view kRollingBack = "rollingBack";
inline constexpr std::string_view kRemovingOld = "removingOld";
}  // namespace directory_stage

// What became of the old folder after a change.
struct ChangeResult {
  std::optional<std::string> oldRootKept;  // the old folder, when it still holds something
  bool cleanupFailed = false;              // a copied-away folder could not be deleted completely

  friend bool operator==(const ChangeResult&, const ChangeResult&) = default;
};

namespace directory_event {
struct Progress {
  std::string stage;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
struct Failed {
  core::CommandError error;
};
struct Finished {
  ChangeResult result;
  std::string gameRoot;
};
}  // namespace directory_event

using DirectoryEvent = std::variant<directory_event::Progress, directory_event::Failed, directory_event::Finished>;

// {"type": ..., ...}, compact, keys in the order of the fields.
[[nodiscard]] std::string directory_event_json(const DirectoryEvent& event);
void emit_directory_event(core::AppHandle& app, const DirectoryEvent& event);

// Sends progress stages; "copying" reports closer than 60 ms to the last sent
// report are dropped. Each sent report also sets the taskbar. Thread-safe.
class DirectoryProgress {
 public:
  explicit DirectoryProgress(core::AppHandle& app) : app_(app) {}

  void report(std::string_view stage, std::uint64_t done = 0, std::uint64_t total = 0);

 private:
  static constexpr std::chrono::milliseconds kCopyInterval{60};
  core::AppHandle& app_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace tesk::game
