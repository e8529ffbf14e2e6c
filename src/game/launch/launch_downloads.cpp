/*
 * Downloads a list of files on several threads that share one state object. An atomic index deals
 * out the files, atomic counters feed the progress, and one stop flag ends all the work. A failing
 * worker sets stop, and a relay thread turns the caller's cancel into the same stop. The object
 * lives on the caller's stack, so every thread is joined before the result is read.
 */
#include "game/launch/launch_downloads.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/sizes.h"
#include "core/try.h"
#include "game/files/download_pool.h"

namespace tesk::game {
namespace {

using namespace std::chrono_literals;

struct SharedDownloads {
  SharedDownloads(const std::filesystem::path& root_folder, const Manifest& release,
                  const std::vector<const ManifestFile*>& list, LaunchReporter& launch_reporter, StampStore& store,
                  const DownloadOptions& download_options)
      : root(root_folder),
        manifest(release),
        files(list),
        reporter(launch_reporter),
        stamps(store),
        options(download_options) {
    // Saturating, so sizes that add up beyond 64 bits stay at the maximum instead of wrapping to a
    // small total.
    for (const auto* file : files) total_bytes = core::add_saturating(total_bytes, file->size);
  }

  const std::filesystem::path& root;
  const Manifest& manifest;
  const std::vector<const ManifestFile*>& files;
  LaunchReporter& reporter;
  StampStore& stamps;
  const DownloadOptions& options;
  std::uint64_t total_bytes = 0;

  std::atomic<std::size_t> next{0};
  std::atomic<int> active{0};
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> files_done{0};
  // Signed: a download that starts over from 0 takes back what it had counted.
  std::atomic<std::int64_t> bytes_done{0};
  std::mutex failure_mutex;
  std::optional<GameError> first_failure;

  [[nodiscard]] std::uint64_t bytes_so_far() const {
    // A negative count cast to unsigned would show as an enormous number, hence the floor at 0.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, bytes_done.load()));
  }

  void keep_failure(GameError failure) {
    const std::scoped_lock lock(failure_mutex);
    // A cancelled download sets stop like any other failure but is not kept, so it cannot hide a
    // real error that another worker reports later.
    if (!first_failure && failure.kind != GameErrorKind::Cancelled) first_failure = std::move(failure);
    stop = true;
  }

  // One file: its bytes counted as they arrive, then exactly its size.
  std::expected<void, GameError> fetch(const ManifestFile& file) {
    auto request = TESK_TRY(download_request_for(root, manifest, file));
    std::int64_t counted = 0;
    auto landed = download_file(
        request,
        [&](std::uint64_t done, std::uint64_t) {
          const auto now = static_cast<std::int64_t>(done);
          // Reports carry the file's running total, so only the difference is added: 100, then 250
          // adds 100 and 150, and a restart at 0 adds -250.
          bytes_done += now - counted;
          counted = now;
          reporter.download_progress(file.path, files_done.load(), files.size(), bytes_so_far(), total_bytes);
        },
        {}, stop, options);
    if (!landed) return landed;
    record_stamp(stamps, file, request.target);
    // Settles the file at its manifest size: with 900 of 1000 bytes reported, the missing 100 are
    // added here.
    bytes_done += static_cast<std::int64_t>(file.size) - counted;
    const auto finished = ++files_done;
    reporter.download_progress(file.path, finished, files.size(), bytes_so_far(), total_bytes);
    return {};
  }

  void work() {
    while (!stop.load()) {
      // The atomic increment gives each worker a different index; one at or past the end means the
      // list is used up.
      const std::size_t index = next++;
      if (index >= files.size()) break;
      const ManifestFile& file = *files[index];
      reporter.info("Downloading " + std::to_string(index + 1) + "/" + std::to_string(files.size()) + ": " + file.path);
      if (auto fetched = fetch(file); !fetched) {
        keep_failure(std::move(fetched.error()));
        break;
      }
    }
    // Each way out of the loop leads here. The relay runs until this count is 0, so a worker not
    // counted out would block the join.
    --active;
  }
};

}  // namespace

void relay_cancel(const std::atomic<int>& active_workers, const core::CancelFlag& cancel, std::atomic<bool>& stop) {
  while (active_workers.load() > 0) {
    if (cancel && cancel->load()) stop = true;
    std::this_thread::sleep_for(50ms);
  }
}

std::optional<GameError> download_files_parallel(const std::filesystem::path& root, const Manifest& manifest,
                                                 const std::vector<const ManifestFile*>& files,
                                                 LaunchReporter& reporter, StampStore& stamps,
                                                 const core::CancelFlag& cancel, const DownloadOptions& options) {
  if (files.empty()) return std::nullopt;
  SharedDownloads shared(root, manifest, files, reporter, stamps, options);
  const std::size_t workers = std::min(files.size(), kMaxDownloadWorkers);
  // Set before the relay starts, which would otherwise see 0, return at once and never pass on a
  // cancel.
  shared.active = static_cast<int>(workers);

  std::vector<std::jthread> threads;
  threads.reserve(workers + 1);
  threads.emplace_back([&] { relay_cancel(shared.active, cancel, shared.stop); });
  for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([&] { shared.work(); });
  threads.clear();  // joins every worker and the relay
  return std::move(shared.first_failure);
}

}  // namespace tesk::game
