#pragma once
// Many downloads at once on a few threads: the pool that the launch and the
// repair put their own bookkeeping around.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "game/files/download.h"

namespace tesk::game {

inline constexpr std::size_t kMaxDownloadWorkers = 8;

// What became of one request.
struct DownloadOutcome {
  bool attempted = false;            // false when the stop flag came first
  std::optional<GameError> failure;  // none after a success
};

// (request index, bytes done, bytes in all), from any worker thread.
using PoolProgress = std::function<void(std::size_t index, std::uint64_t done, std::uint64_t total)>;

struct DownloadPoolOptions {
  // Called on the worker after a failure other than Cancelled; true sets the
  // stop flag. Every failure stops the rest when empty.
  std::function<bool(std::size_t index, const GameError& failure)> stop_after_failure;
  // The path guard of one request; one that always passes when empty.
  std::function<std::expected<void, GameError>(std::size_t index)> path_guard;
  // Called on the worker after each success.
  std::function<void(std::size_t index)> on_success;
  DownloadOptions download;
};

// Downloads the requests in order on min(n, workers) threads (at least one),
// each taking the next request while the stop flag is clear. The stop flag is
// shared with every download and the caller; the pool only ever sets it. All
// threads are joined before the outcomes, one per request, are returned.
[[nodiscard]] std::vector<DownloadOutcome> download_all(std::span<const DownloadRequest> requests, std::size_t workers,
                                                        const PoolProgress& progress, std::atomic<bool>& stop,
                                                        const DownloadPoolOptions& options = {});

}  // namespace tesk::game
