#include "core/blocking_pool.h"

#include <system_error>
#include <utility>

namespace tesk::core {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::expected<void, std::string> BlockingPool::submit(Task task) {
  const std::scoped_lock lock(mutex_);
  if (stopping_) return std::unexpected(std::string("the blocking pool is shutting down"));
  queue_.push_back(std::move(task));
  if (queue_.size() <= idle_) {
    wake_.notify_one();
    return {};
  }
  if (threads_.size() >= max_threads_) return {};  // waits for the next free thread
  try {
    threads_.emplace_back([this] { work(); });
  } catch (const std::system_error& error) {
    // A running thread will get to the task; with none, nothing ever would.
    if (!threads_.empty()) return {};
    queue_.pop_back();
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

std::size_t BlockingPool::thread_count() const {
  const std::scoped_lock lock(mutex_);
  return threads_.size();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // Tasks answer their own failures; one that still throws must not take the thread down.
    }
    task = nullptr;  // what the task holds is released outside the pool's lock
    lock.lock();
  }
}

}  // namespace tesk::core
