#pragma once
// How a launch tells the page what it is doing: log lines and the progress
// records of the check, the single downloads and the full package. Progress is
// throttled to one record per 60 ms over all three kinds together, from any
// thread; a record that completes its count always goes out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/app_handle.h"
#include "core/guarded.h"
#include "game/launch/launch_state.h"

namespace tesk::game {

inline constexpr std::chrono::milliseconds kProgressInterval{60};

// done / total in percent, rounded half away from zero, within 0..100; 0 when total is 0.
[[nodiscard]] std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total);
// What follows the last "/" of a manifest path.
[[nodiscard]] std::string_view manifest_file_name(std::string_view path);

class LaunchReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The first record may go out at once.
  LaunchReporter(core::AppHandle& app, core::Guarded<LaunchState>& launch, Clock clock = {});

  void info(std::string_view text);
  void warn(std::string_view text);
  void check_progress(std::uint64_t done, std::uint64_t total, std::string_view path);
  void download_progress(std::string_view path, std::uint64_t files_done, std::uint64_t files_total,
                         std::uint64_t bytes_done, std::uint64_t bytes_total);
  enum class PackageStage : std::uint8_t { Download, Extract };
  void package_progress(PackageStage stage, std::uint64_t done, std::uint64_t total);

 private:
  // True when the record may go out now; moves the instant forward then.
  [[nodiscard]] bool take_turn(bool complete);

  core::AppHandle& app_;
  core::Guarded<LaunchState>& launch_;
  Clock clock_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace tesk::game
