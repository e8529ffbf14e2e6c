#pragma once
// The threads that run the bodies of asynchronous commands. A task gets a
// thread of its own while fewer than the limit are busy, so a slow body never
// holds up a quick one; beyond the limit tasks wait in order. Idle threads stay
// for the next task.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesk::core {

class BlockingPool {
 public:
  using Task = std::move_only_function<void()>;
  static constexpr std::size_t kDefaultThreads = 64;

  explicit BlockingPool(std::size_t max_threads = kDefaultThreads);
  // Runs every task still queued, then joins the threads.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the task. Fails, without keeping the task, when the pool is shutting
  // down or no thread could be started to run it.
  [[nodiscard]] std::expected<void, std::string> submit(Task task);

  // Threads started so far (never more than the limit).
  [[nodiscard]] std::size_t thread_count() const;

 private:
  void work();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tesk::core
