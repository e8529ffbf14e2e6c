#pragma once
// The carrier's event transport: every emitted event is queued, as a
// server-sent event frame shared by every connected event stream. Emitting
// never waits for a client; a client that falls far behind loses its stream
// and reconnects as event streams do. An event of any size goes out whole: a
// check of a huge folder makes one large event, and that alone never costs a
// stream.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.h"

namespace tesk::carrier {

// "event: <name>\ndata: <json>\n\n", one data line per line of the payload.
[[nodiscard]] std::string event_frame(std::string_view event, std::string_view payload_json);

using EventFrame = std::shared_ptr<const std::string>;

class EventStream {
 public:
  // The frames queued so far, waiting up to `idle` for the first (none when
  // none came); nothing once the stream has ended.
  [[nodiscard]] std::optional<std::vector<EventFrame>> next(std::chrono::milliseconds idle);

 private:
  friend class EventHub;
  void push(const EventFrame& frame);
  void end();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EventFrame> pending_;
  std::size_t pending_weight_ = 0;
  bool ended_ = false;
};

class EventHub final : public core::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override;

  // A stream of every event emitted from now on; nothing once the hub is closed.
  [[nodiscard]] std::shared_ptr<EventStream> subscribe();
  // Ends every stream and refuses new ones.
  void close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::weak_ptr<EventStream>> streams_;
};

}  // namespace tesk::carrier
