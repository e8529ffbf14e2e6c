#include "shell/event_batch.h"

#include "shell/page_bridge.h"

namespace tesk::shell {

bool EventBatch::add(std::string_view name, std::string_view payload_json) {
  std::string script = event_script(name, payload_json);
  const std::scoped_lock lock(mutex_);
  waiting_.push_back(std::move(script));
  if (sending_) return false;
  sending_ = true;
  return true;
}

std::string EventBatch::take() {
  const std::scoped_lock lock(mutex_);
  std::string script;
  std::size_t events = 0;
  while (!waiting_.empty() && events < kMaxBatchEvents &&
         (events == 0 || script.size() + waiting_.front().size() <= kMaxBatchBytes)) {
    if (events == 0) {
      script = std::move(waiting_.front());
    } else {
      script += waiting_.front();
    }
    waiting_.pop_front();
    ++events;
  }
  sending_ = events > 0;
  return script;
}

}  // namespace tesk::shell
