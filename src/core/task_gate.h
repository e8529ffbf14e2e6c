#pragma once
// A limit on how many tasks of one kind run on the blocking pool at once.
// Tasks beyond it wait here, holding no thread, and go to the pool in order
// as the running ones end: a flood of slow tasks of one kind then waits for
// its own kind and never for the pool's threads, which other commands need.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/blocking_pool.h"

namespace tesk::core {

class TaskGate : public std::enable_shared_from_this<TaskGate> {
 public:
  using Refused = std::move_only_function<void(std::string)>;

  // The pool must outlive every task handed over; at least one runs at once.
  TaskGate(BlockingPool& pool, std::size_t at_once);

  // Runs the task on the pool now, or once fewer than the limit of this gate's
  // tasks run. When the pool cannot take it, `refused` gets the pool's reason
  // instead, so every task ends one way or the other.
  void submit(BlockingPool::Task task, Refused refused);

  // Tasks handed to the pool and not ended yet; tasks waiting here.
  [[nodiscard]] std::size_t running() const;
  [[nodiscard]] std::size_t waiting() const;

 private:
  struct Waiting {
    BlockingPool::Task task;
    Refused refused;
  };
  void start(Waiting next);
  void finished();
  // Passes a freed place to the next waiting task (false: the place is given back).
  [[nodiscard]] bool take_next(Waiting& next);

  BlockingPool& pool_;
  const std::size_t at_once_;
  mutable std::mutex mutex_;
  std::deque<Waiting> waiting_;
  std::size_t running_ = 0;
};

}  // namespace tesk::core
