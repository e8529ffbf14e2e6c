/*
 * Spreads a list of downloads over threads that share one index counter and one stop flag. Each
 * worker takes the next index, runs download_file and fills only that index's outcome, so the
 * outcomes need no lock. The caller's hooks run on the workers, so they must cope with concurrent
 * calls.
 */
#include "game/files/download_pool.h"

#include <algorithm>
#include <thread>

namespace tesk::game {

std::vector<DownloadOutcome> download_all(std::span<const DownloadRequest> requests, std::size_t workers,
                                          const PoolProgress& progress, std::atomic<bool>& stop,
                                          const DownloadPoolOptions& options) {
  std::vector<DownloadOutcome> outcomes(requests.size());
  if (requests.empty()) return outcomes;
  std::atomic<std::size_t> next{0};

  const auto work = [&] {
    for (;;) {
      if (stop.load()) return;
      const std::size_t index = next.fetch_add(1);
      if (index >= requests.size()) return;
      // Each slot is written by the one worker that took its index.
      DownloadOutcome& outcome = outcomes[index];
      outcome.attempted = true;
      DownloadProgress file_progress;
      if (progress)
        file_progress = [&, index](std::uint64_t done, std::uint64_t total) { progress(index, done, total); };
      PathGuard guard;
      if (options.path_guard) guard = [&, index] { return options.path_guard(index); };

      auto done = download_file(requests[index], file_progress, guard, stop, options.download);
      if (done) {
        if (options.on_success) options.on_success(index);
        continue;
      }
      const bool cancelled = done.error().kind == GameErrorKind::Cancelled;
      outcome.failure = std::move(done.error());
      // A cancel is a result of the flag, not a reason to set it. Setting it here also reaches
      // downloads still running, which can then end as Cancelled.
      if (!cancelled && (!options.stop_after_failure || options.stop_after_failure(index, *outcome.failure))) {
        stop.store(true);
      }
    }
  };

  const std::size_t count = std::clamp<std::size_t>(workers, 1, requests.size());
  std::vector<std::jthread> threads;
  threads.reserve(count - 1);
  for (std::size_t i = 1; i < count; ++i) threads.emplace_back(work);
  work();           // the calling thread is one of the workers
  // The workers use this function's locals by reference, so they must end before it returns.
  threads.clear();  // joins
  return outcomes;
}

}  // namespace tesk::game
