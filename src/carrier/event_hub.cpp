#include "carrier/event_hub.h"

#include <algorithm>
#include <utility>

namespace tesk::carrier {
namespace {

// About a thousand large progress events; a page that has not read that much is gone.
constexpr std::size_t kMaxPendingWeight = std::size_t{8} << 20;
// How much one frame counts towards that: its size, but at most this, so that
// a few huge events in a row (check reports) never look like a page that is gone.
constexpr std::size_t kMaxFrameWeight = std::size_t{1} << 20;

}  // namespace

std::string event_frame(std::string_view event, std::string_view payload_json) {
  std::string frame = "event: ";
  frame += event;
  frame += '\n';
  // A line break inside the data would end the field, so each line gets its own.
  for (;;) {
    const auto end = payload_json.find('\n');
    frame += "data: ";
    frame += payload_json.substr(0, end);
    frame += '\n';
    if (end == std::string_view::npos) break;
    payload_json.remove_prefix(end + 1);
  }
  frame += '\n';
  return frame;
}

std::optional<std::vector<EventFrame>> EventStream::next(std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, idle, [this] { return ended_ || !pending_.empty(); });
  if (ended_) return std::nullopt;
  pending_weight_ = 0;
  return std::exchange(pending_, {});
}

void EventStream::push(const EventFrame& frame) {
  {
    const std::scoped_lock lock(mutex_);
    if (ended_) return;
    const std::size_t weight = std::min(frame->size(), kMaxFrameWeight);
    if (pending_weight_ + weight > kMaxPendingWeight) {
      ended_ = true;
      pending_.clear();
    } else {
      pending_.push_back(frame);
      pending_weight_ += weight;
    }
  }
  changed_.notify_all();
}

void EventStream::end() {
  {
    const std::scoped_lock lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void EventHub::emit(std::string_view event, std::string payload_json) {
  const auto frame = std::make_shared<const std::string>(event_frame(event, payload_json));
  const std::scoped_lock lock(mutex_);
  std::erase_if(streams_, [&](const std::weak_ptr<EventStream>& weak) {
    const auto stream = weak.lock();
    if (!stream) return true;
    stream->push(frame);
    return false;
  });
}

std::shared_ptr<EventStream> EventHub::subscribe() {
  const std::scoped_lock lock(mutex_);
  if (closed_) return nullptr;
  std::erase_if(streams_, [](const std::weak_ptr<EventStream>& weak) { return weak.expired(); });
  auto stream = std::make_shared<EventStream>();
  streams_.push_back(stream);
  return stream;
}

void EventHub::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  for (const auto& weak : streams_) {
    if (const auto stream = weak.lock()) stream->end();
  }
  streams_.clear();
}

}  // namespace tesk::carrier
