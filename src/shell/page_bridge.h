#pragma once
// The page's bridge to the back end, and all of it: commands, events and (in
// window_ops.h) the window operations. Nothing else is exposed to the page.
//
// Commands: the page POSTs to "/_cmd/<name>" of its own origin, with a JSON
// argument record or, for raw bytes, any other Content-Type (headers such as a
// percent-encoded "x-name" travel along). The answer is 200 with the JSON
// reply, or 400 with the CommandError record (application/json) or a plain
// text rejection (text/plain).
//
// Events: each event is dispatched on the page's window as
//
//   window.dispatchEvent(new CustomEvent("tesk:" + name, {detail: payload}))
//
// so a listener does `addEventListener("tesk:launch-event", (e) => e.detail)`.
// The payload is the event's JSON value (null when the event has none).
// Listeners get events in emission order; an event sent while no page is
// loaded, or before the page listens, is missed (the next boot carries the
// state). The shell's own "window-state" event ({"maximized", "minimized", "focused", "visible"}) comes the
// same way on every maximize change and resize.
//
// Shell flag: before any page script runs, the top frame gets
// `window.__TESK_SHELL__` = {version: 1}, read-only, so the page knows it runs
// inside the shell.
//
// Raw bodies: send bytes (an ArrayBuffer or a typed array). WebKitGTK crashes
// the launcher when a scheme handler reads a Blob-backed body, so the same
// script makes fetch() send a Blob or File body as its bytes; other ways of
// sending one (XMLHttpRequest, a Request object, a form) are not guarded and
// must not be used for commands.

#include <memory>
#include <string>
#include <string_view>

#include "core/events.h"
#include "shell/event_batch.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tesk::core {
class Dispatcher;
}

namespace tesk::shell {

// The largest command body read (a content pack of 1 GiB). A larger one is
// left unread and its command told so, to answer with its own error.
inline constexpr std::size_t kMaxCommandBody = std::size_t{1} << 30;

// Adds the shell flag script to the views that use this content manager.
void add_shell_flag(WebKitUserContentManager* content);

// The view that events go to; read and written on the main thread only.
struct EventTarget {
  WebKitWebView* view = nullptr;
};

// Events from any thread, carried to the main loop and into the current view
// in batches (see event_batch.h); each batch is sent once the page has run the
// one before.
class PageEvents final : public core::EventSink {
 public:
  explicit PageEvents(std::weak_ptr<EventTarget> target)
      : target_(std::move(target)), batch_(std::make_shared<EventBatch>()) {}
  void emit(std::string_view event, std::string payload_json) override;

 private:
  std::weak_ptr<EventTarget> target_;
  std::shared_ptr<EventBatch> batch_;
};

// Reads command requests and hands them to the dispatcher.
class CommandBridge {
 public:
  explicit CommandBridge(core::Dispatcher& dispatcher);
  ~CommandBridge();
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // Main thread. Reads the body without blocking, dispatches the call and
  // finishes the request later on the main loop; a request whose view went
  // away meanwhile is dropped unanswered.
  void handle(WebKitURISchemeRequest* request);

  struct State;  // what reads still in flight reach through a weak reference

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tesk::shell
