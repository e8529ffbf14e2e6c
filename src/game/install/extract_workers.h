#pragma once
// Worker threads for the package install: the calling thread hands out
// entries in archive order, a few at a time, and the workers extract and
// verify them side by side.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tesk::game {

class ExtractWorkers {
 public:
  // run(worker, job) runs on the worker numbered 0..workers-1.
  using Run = std::function<void(unsigned worker, std::uint64_t job)>;

  // At most `in_flight` jobs wait or run at once; submit waits beyond that,
  // so what the caller reports as handed out stays close to what is done.
  ExtractWorkers(unsigned workers, std::size_t in_flight, Run run);
  ExtractWorkers(const ExtractWorkers&) = delete;
  ExtractWorkers& operator=(const ExtractWorkers&) = delete;
  ~ExtractWorkers();

  void submit(std::uint64_t job);
  // Waits until every job handed out has run and the workers have ended.
  void finish();

 private:
  void loop(unsigned worker);

  Run run_;
  std::size_t in_flight_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable room_;
  std::deque<std::uint64_t> queue_;
  std::size_t busy_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// The workers of one install: the check's count, at least one.
[[nodiscard]] unsigned extract_worker_count();

}  // namespace tesk::game
