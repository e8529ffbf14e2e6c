#pragma once
// Events pushed to the page. Whatever transport is attached (the window's web
// view, the test carrier's event stream) implements EventSink.

#include <string>
#include <string_view>

namespace tesk::core {

namespace event_names {
inline constexpr std::string_view kLaunch = "launch-event";
inline constexpr std::string_view kRepair = "repair-event";
inline constexpr std::string_view kDirectory = "directory-event";
inline constexpr std::string_view kAccountsChanged = "accounts-changed";
inline constexpr std::string_view kUpdate = "update-event";
inline constexpr std::string_view kCloseBlocked = "close-blocked";
inline constexpr std::string_view kWindowLeaving = "window-leaving";
inline constexpr std::string_view kSessionEnded = "session-ended";
}  // namespace event_names

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Hands the event to every listener. Callable from any thread, also while a
  // Core lock is held: it only queues, never waits for the page or the UI thread.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// A sink that drops everything, until a transport is attached.
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

}  // namespace tesk::core
