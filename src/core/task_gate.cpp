#include "core/task_gate.h"

#include <utility>

namespace tesk::core {

TaskGate::TaskGate(BlockingPool& pool, std::size_t at_once) : pool_(pool), at_once_(at_once == 0 ? 1 : at_once) {}

void TaskGate::submit(BlockingPool::Task task, Refused refused) {
  {
    const std::scoped_lock lock(mutex_);
    if (running_ >= at_once_) {
      waiting_.push_back({std::move(task), std::move(refused)});
      return;
    }
    ++running_;
  }
  start({std::move(task), std::move(refused)});
}

std::size_t TaskGate::running() const {
  const std::scoped_lock lock(mutex_);
  return running_;
}

std::size_t TaskGate::waiting() const {
  const std::scoped_lock lock(mutex_);
  return waiting_.size();
}

// Holds one of the places: hands the task to the pool, or, when the pool
// refuses it, answers it and passes the place to the next waiting task.
void TaskGate::start(Waiting next) {
  for (;;) {
    auto submitted = pool_.submit([self = shared_from_this(), task = std::move(next.task)]() mutable {
      try {
        task();
      } catch (...) {
        // The place must come back whatever the task did.
      }
      task = nullptr;
      self->finished();
    });
    if (submitted) return;
    next.refused(std::move(submitted.error()));
    if (!take_next(next)) return;
  }
}

void TaskGate::finished() {
  Waiting next;
  if (take_next(next)) start(std::move(next));
}

bool TaskGate::take_next(Waiting& next) {
  const std::scoped_lock lock(mutex_);
  if (waiting_.empty()) {
    --running_;
    return false;
  }
  next = std::move(waiting_.front());
  waiting_.pop_front();
  return true;
}

}  // namespace tesk::core
