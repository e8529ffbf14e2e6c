#pragma once
// The worker pool that the full and the quick check share.

#include <cstddef>
#include <functional>

#include "core/busy.h"

namespace tesk::game {

// Runs work(i) for every i below n on `workers` threads (the calling one among
// them), each taking the next index until none is left or the flag is set
// (read before every file). True when the flag is set once every worker has ended.
[[nodiscard]] bool run_check_pool(std::size_t n, unsigned workers, const core::CancelFlag& cancel,
                                  const std::function<void(std::size_t)>& work);

}  // namespace tesk::game
