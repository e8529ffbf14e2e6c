/*
 * Passes link requests from callers to the worker through a queue guarded by one mutex.
 */
#include "community/link_session.h"

namespace tesk::community {

bool LinkChannel::send(LinkRequest request) {
  const std::scoped_lock lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(request));
  return true;
}

LinkChannel::Taken LinkChannel::try_take() {
  const std::scoped_lock lock(mutex_);
  if (!queue_.empty()) {
    Taken taken{std::move(queue_.front()), false};
    queue_.pop_front();
    return taken;
  }
  return Taken{std::nullopt, closed_};
}

void LinkChannel::close() {
  std::deque<LinkRequest> dropped;
  {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    // Emptied under the same lock that sets closed_, so a concurrent send either lands in dropped
    // or returns false.
    dropped.swap(queue_);
  }
  // Outside the lock: breaking a promise wakes its caller.
}

}  // namespace tesk::community
