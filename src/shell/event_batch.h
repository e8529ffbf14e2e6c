#pragma once
// Events on their way to the page, carried as scripts that each dispatch a
// bounded number of them in emission order, one script at a time: while the
// page runs one, later events gather for the next. A flood of events (the
// game's output, a line each) so costs the page a few scripts a frame instead
// of one for every event, and never more than it can run.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace tesk::shell {

// At most this many events, and no more bytes than this unless one event alone is larger, go in one script.
inline constexpr std::size_t kMaxBatchEvents = 1000;
inline constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 20;

class EventBatch {
 public:
  // Any thread. True when the caller is to start the sending with take():
  // nothing was waiting or in flight.
  [[nodiscard]] bool add(std::string_view name, std::string_view payload_json);
  // The script of the oldest waiting events, which are then in flight until
  // the next take(). Empty when none wait: the sending ends there, and the
  // next add() starts it again.
  [[nodiscard]] std::string take();

 private:
  std::mutex mutex_;
  std::deque<std::string> waiting_;  // each event's own script
  bool sending_ = false;
};

}  // namespace tesk::shell
