#pragma once
// Events on their way to the page, carried as scripts that each dispatch a
// bounded number of them in emission order, one script at a time: while the
// page runs one, later events gather for the next. A flood of events (the
// game's output, a line each) so costs the page a few scripts a frame instead
// of one for every event, and never more than it can run.

#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace tesk::shell {

// At most this many events, and no more payload bytes than this unless one
// event alone is larger, go in one script. Each script is one turn of the
// page's main loop: larger scripts take a flood in sooner, but a command's
// answer or a click waits behind the turn, so the bound keeps turns short.
inline constexpr std::size_t kMaxBatchEvents = 1000;
inline constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 20;

struct PageEvent {
  std::string name;
  std::string payload_json;  // empty for none
};

// The script that dispatches the events on the page's window, in order. The
// payloads travel as one JSON text in a string, which the page's JSON parser
// reads many times faster than the script parser reads the same values as code.
[[nodiscard]] std::string events_script(std::span<const PageEvent> events);

class EventBatch {
 public:
  // Any thread. True when the caller is to start the sending with take():
  // nothing was waiting or in flight.
  [[nodiscard]] bool add(std::string_view name, std::string payload_json);
  // The script of the oldest waiting events, which are then in flight until
  // the next take(). Empty when none wait: the sending ends there, and the
  // next add() starts it again.
  [[nodiscard]] std::string take();

 private:
  std::mutex mutex_;
  std::deque<PageEvent> waiting_;
  bool sending_ = false;
};

}  // namespace tesk::shell
