/*
 * Turns the progress of a launch into records for the page. The three progress methods share one
 * throttle: each asks take_turn first, and only a granted turn leads to a shortened file name or a
 * percentage and a published record. A granted check record can therefore hold back a download
 * record that follows it too soon. Log lines skip the throttle and go straight to the log.
 */
#include "game/launch/launch_reporter.h"

#include <cmath>
#include <string>

#include "game/launch/launch_log.h"

namespace tesk::game {

std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  // Rounding can reach 100 before the work is complete: 199 of 200 is 99.5 and gives 100, while 1
  // of 3 gives 33.
  const double share = std::round(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  if (share <= 0) return 0;
  if (share >= 100) return 100;
  return static_cast<std::uint32_t>(share);
}

std::string_view manifest_file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// last_ starts one interval in the past, so the first record passes the throttle. Its initializer
// calls clock_, which must stay declared before it.
LaunchReporter::LaunchReporter(core::AppHandle& app, core::Guarded<LaunchState>& launch, Clock clock)
    : app_(app),
      launch_(launch),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      last_(clock_() - kProgressInterval) {}

void LaunchReporter::info(std::string_view text) { log_info(app_, launch_, text); }
void LaunchReporter::warn(std::string_view text) { log_warn(app_, launch_, text); }

bool LaunchReporter::take_turn(bool complete) {
  const std::scoped_lock lock(mutex_);
  const auto now = clock_();
  if (!complete && now - last_ < kProgressInterval) return false;
  // A completing record moves the instant too. After a record at 1000 ms, an unfinished one is
  // refused at 1059 and passes at 1060.
  last_ = now;
  return true;
}

void LaunchReporter::check_progress(std::uint64_t done, std::uint64_t total, std::string_view path) {
  if (!take_turn(done == total)) return;
  publish_launch_event(app_, launch_, CheckEvent{done, total, std::string(manifest_file_name(path))});
}

void LaunchReporter::download_progress(std::string_view path, std::uint64_t files_done, std::uint64_t files_total,
                                       std::uint64_t bytes_done, std::uint64_t bytes_total) {
  if (!take_turn(files_done == files_total)) return;
  publish_launch_event(app_, launch_,
                       DownloadEvent{progress_percent(bytes_done, bytes_total), std::string(manifest_file_name(path)),
                                     files_done, files_total});
}

void LaunchReporter::package_progress(PackageStage stage, std::uint64_t done, std::uint64_t total) {
  if (!take_turn(done == total)) return;
  publish_launch_event(
      app_, launch_,
      PackageEvent{stage == PackageStage::Download ? "download" : "extract", progress_percent(done, total)});
}

}  // namespace tesk::game
