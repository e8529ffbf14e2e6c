/*
 * Runs posted calls one at a time, in order, on its own thread: post() queues under the mutex,
 * run() takes from the front.
 */
#include "carrier/command_loop.h"

namespace tesk::carrier {

CommandLoop::CommandLoop(core::Dispatcher& dispatcher) : dispatcher_(dispatcher), thread_([this] { run(); }) {}

CommandLoop::~CommandLoop() { stop(); }

void CommandLoop::post(core::Call call, core::ReplyFn reply) {
  {
    const std::scoped_lock lock(mutex_);
    if (!stopping_) {
      queue_.emplace_back(std::move(call), std::move(reply));
      changed_.notify_one();
      return;
    }
  }
  reply(core::Reply::text("the carrier is stopping"));
}

void CommandLoop::stop() {
  std::deque<std::pair<core::Call, core::ReplyFn>> left;
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
  {
    const std::scoped_lock lock(mutex_);
    // Swapped out so that the replies run without the mutex held.
    left.swap(queue_);
  }
  for (auto& [call, reply] : left) reply(core::Reply::text("the carrier is stopping"));
}

void CommandLoop::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Checked before the queue, so calls still waiting at a stop are left for stop() to answer.
    if (stopping_) return;
    auto [call, reply] = std::move(queue_.front());
    queue_.pop_front();
    // Released first, so that a command may itself post.
    lock.unlock();
    dispatcher_.dispatch(std::move(call), std::move(reply));
  }
}

}  // namespace tesk::carrier
