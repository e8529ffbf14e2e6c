/*
 * Passes jobs from a submitting thread through a queue to a fixed set of threads, with one mutex
 * over the queue and the counters. submit blocks while queued and running jobs together fill the
 * limit, and each finished job frees a place. finish lets the queue drain before it joins, so it
 * belongs after the last submit.
 */
#include "game/install/extract_workers.h"

#include <algorithm>
#include <utility>

#include "game/files/check.h"
#include "game/spawn_thread.h"

namespace tesk::game {

ExtractWorkers::ExtractWorkers(unsigned workers, std::size_t in_flight, Run run)
    : run_(std::move(run)), in_flight_(std::max<std::size_t>(1, in_flight)) {
  threads_.reserve(workers);
  for (unsigned w = 0; w < std::max(1U, workers); ++w) threads_.push_back(spawn_thread([this, w] { loop(w); }));
}

ExtractWorkers::~ExtractWorkers() { finish(); }

void ExtractWorkers::submit(std::uint64_t job) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return queue_.size() + busy_ < in_flight_; });
  queue_.push_back(job);
  work_ready_.notify_one();
}

void ExtractWorkers::finish() {
  {
    const std::scoped_lock lock(mutex_);
    closing_ = true;
    work_ready_.notify_all();
  }
  // The joinable test lets the destructor call finish again after the caller has.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ExtractWorkers::loop(unsigned worker) {
  while (true) {
    std::uint64_t job = 0;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;  // closing, and nothing left
      job = queue_.front();
      queue_.pop_front();
      ++busy_;
    }
    // The job runs without the lock, or the workers would take turns.
    run_(worker, job);
    const std::scoped_lock lock(mutex_);
    --busy_;
    room_.notify_one();
  }
}

unsigned extract_worker_count() { return std::max(1U, check_worker_count()); }

}  // namespace tesk::game
