#include "game/files/check_pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace tesk::game {

bool run_check_pool(std::size_t n, unsigned workers, const core::CancelFlag& cancel,
                    const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto loop = [&] {
    while (!(cancel && cancel->load())) {
      const std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      work(i);
    }
  };
  // The calling thread would only wait: it is the last of the workers, one
  // thread fewer to start.
  std::vector<std::thread> threads;
  threads.reserve(workers);
  try {
    for (unsigned w = 1; w < workers; ++w) threads.emplace_back(loop);
  } catch (const std::system_error& error) {
    // Without its workers the check cannot keep its promises; nothing sane is left to do.
    std::fprintf(stderr, "tesk: cannot start a check worker: %s\n", error.what());
    std::abort();
  }
  loop();
  for (auto& thread : threads) thread.join();
  return cancel && cancel->load();
}

}  // namespace tesk::game
