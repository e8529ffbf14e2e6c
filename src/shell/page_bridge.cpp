#include "shell/page_bridge.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <utility>
#include <vector>

#include "core/dispatcher.h"
#include "core/reply_http.h"
#include "shell/gobject_ref.h"
#include "shell/page_scheme.h"
#include "shell/ui_thread.h"
#include "shell/web_renderer.h"

namespace tesk::shell {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::size_t kFirstBuffer = std::size_t{64} * 1024;
// One read at most, so that a huge body never holds the main loop for long.
constexpr std::size_t kMaxRead = std::size_t{16} * 1024 * 1024;

// The flag (with whether WebGL draws in software here, which the page paces
// its scenes by), and a guard: WebKitGTK cannot hand a Blob-backed body (a
// File from a drop or a chooser) to a scheme handler - reading it crashes the
// launcher - so such a body goes out as its bytes instead.
constexpr std::string_view kShellFlagStart =
    "(() => {\n  Object.defineProperty(window, '__TESK_SHELL__', {value: Object.freeze({version: 1, softwareGl: ";
constexpr const char* kShellFlagRest = R"js(}), writable: false, configurable: false});
  const send = window.fetch;
  window.fetch = function fetch(input, init) {
    if (!init || !(init.body instanceof Blob)) return send.call(this, input, init);
    const blob = init.body;
    const headers = new Headers(init.headers);
    if (blob.type && !headers.has('content-type')) headers.set('content-type', blob.type);
    return blob.arrayBuffer().then((bytes) => send.call(this, input, {...init, headers, body: bytes}));
  };
})();)js";

// A request being answered. Owned by one Answer at a time; ends on the main thread.
struct PendingRequest {
  WebKitURISchemeRequest* request;
  GWeakRef view;

  explicit PendingRequest(WebKitURISchemeRequest* r) : request(r) {
    g_object_ref(request);
    g_weak_ref_init(&view, webkit_uri_scheme_request_get_web_view(request));
  }
  ~PendingRequest() {
    g_weak_ref_clear(&view);
    g_object_unref(request);
  }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  // Main thread.
  void finish(core::HttpAnswer answer) {
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(&view));
    if (alive == nullptr) return;  // the page went away: nobody waits for this answer
    g_object_unref(alive);
    finish_request(request, answer.status, answer.content_type, std::move(answer.body));
  }
};

// The dispatcher's reply for one request: callable from any thread, the first
// answer wins, and the request is always let go on the main thread.
class Answer {
 public:
  explicit Answer(WebKitURISchemeRequest* request) : pending_(new PendingRequest(request)) {}
  ~Answer() {
    if (auto* pending = pending_.exchange(nullptr)) run_on_ui([pending] { delete pending; });
  }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;

  void send(core::HttpAnswer answer) {
    auto* pending = pending_.exchange(nullptr);
    if (pending == nullptr) return;
    // std::function needs a copyable task: the answer rides in a shared_ptr.
    auto shared = std::make_shared<core::HttpAnswer>(std::move(answer));
    run_on_ui([pending, shared] {
      pending->finish(std::move(*shared));
      delete pending;
    });
  }

 private:
  std::atomic<PendingRequest*> pending_;
};

void collect_header(const char* name, const char* value, gpointer data) {
  static_cast<Headers*>(data)->emplace_back(name, value);
}

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  if (auto* soup_headers = webkit_uri_scheme_request_get_http_headers(request))
    soup_message_headers_foreach(soup_headers, &collect_header, &headers);
  return headers;
}

std::size_t announced_length(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (g_ascii_strcasecmp(name.c_str(), "content-length") != 0) continue;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error == std::errc{} && end == value.data() + value.size()) return length;
  }
  return 0;
}

}  // namespace

struct CommandBridge::State {
  core::Dispatcher& dispatcher;
};

namespace {

// One body being read into a buffer that grows at most by doubling, and not at
// all when the length was announced, so the bytes are copied once into it and
// then moved all the way to the command.
struct BodyRead {
  std::weak_ptr<CommandBridge::State> bridge;
  std::shared_ptr<Answer> answer;
  GObjectRef<GInputStream> stream;
  std::string path;
  Headers headers;
  std::string buffer;
  std::size_t used = 0;
};

void dispatch(const BodyRead& read, std::expected<core::Call, core::HttpAnswer> call) {
  auto bridge = read.bridge.lock();
  if (!bridge) return;
  if (!call) {
    read.answer->send(std::move(call.error()));
    return;
  }
  bridge->dispatcher.dispatch(std::move(*call), [answer = read.answer](core::Reply reply) {
    answer->send(core::reply_to_http(std::move(reply)));
  });
}

void dispatch_read(std::unique_ptr<BodyRead> read) {
  read->buffer.resize(read->used);
  auto call = core::call_from_http(read->path, std::move(read->buffer), std::move(read->headers));
  dispatch(*read, std::move(call));
}

// The rest of the body is left unread; the command answers for its size.
void dispatch_over_limit(std::unique_ptr<BodyRead> read) {
  std::string().swap(read->buffer);
  auto call = core::call_over_limit(read->path, std::move(read->headers));
  dispatch(*read, std::move(call));
}

void read_next(std::unique_ptr<BodyRead> read);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) {
    read->answer->send({400, std::string(kText), std::string("cannot read the request body: ") + error->message});
    g_error_free(error);
    return;
  }
  if (got == 0) {
    dispatch_read(std::move(read));
    return;
  }
  read->used += static_cast<std::size_t>(got);
  if (read->used > kMaxCommandBody) {
    dispatch_over_limit(std::move(read));
    return;
  }
  read_next(std::move(read));
}

void read_next(std::unique_ptr<BodyRead> read) {
  if (read->used == read->buffer.size()) {
    // Up to one byte past the limit, so that a body over it is noticed.
    const std::size_t grown = std::min(std::max(read->buffer.size() * 2, kFirstBuffer), kMaxCommandBody + 1);
    read->buffer.resize(grown);
  }
  const std::size_t room = std::min(read->buffer.size() - read->used, kMaxRead);
  GInputStream* stream = read->stream.get();
  char* into = read->buffer.data() + read->used;
  g_input_stream_read_async(stream, into, room, G_PRIORITY_DEFAULT, nullptr, &on_read, read.release());
}

// A batch on its way: what its answer needs to send the next one.
struct BatchSending {
  std::weak_ptr<EventTarget> target;
  std::shared_ptr<EventBatch> batch;
};

void send_batch(const std::weak_ptr<EventTarget>& target, const std::shared_ptr<EventBatch>& batch);

void on_batch_run(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<BatchSending> sending(static_cast<BatchSending*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  if (error != nullptr) g_error_free(error);  // a page that went away meanwhile has missed these events
  send_batch(sending->target, sending->batch);
}

// Main thread: the next batch into the current view, whose answer sends the
// one after. WebKit answers every script, also when the page goes or its
// process ends, so the chain never stalls.
void send_batch(const std::weak_ptr<EventTarget>& target, const std::shared_ptr<EventBatch>& batch) {
  for (std::string script = batch->take(); !script.empty(); script = batch->take()) {
    const auto current = target.lock();
    if (!current || current->view == nullptr) continue;  // no page: these events are missed
    webkit_web_view_evaluate_javascript(current->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, &on_batch_run, new BatchSending{target, batch});
    return;
  }
}

}  // namespace

void add_shell_flag(WebKitUserContentManager* content) {
  const std::string flag =
      std::string(kShellFlagStart) + (draws_in_software() ? "true" : "false") + std::string(kShellFlagRest);
  WebKitUserScript* script = webkit_user_script_new(flag.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void PageEvents::emit(std::string_view event, std::string payload_json) {
  if (batch_->add(event, std::move(payload_json)))
    run_on_ui([target = target_, batch = batch_] { send_batch(target, batch); });
}

CommandBridge::CommandBridge(core::Dispatcher& dispatcher) : state_(std::make_shared<State>(State{dispatcher})) {}

CommandBridge::~CommandBridge() = default;

void CommandBridge::handle(WebKitURISchemeRequest* request) {
  auto read = std::make_unique<BodyRead>();
  read->bridge = state_;
  read->answer = std::make_shared<Answer>(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  read->path = path != nullptr ? path : "";
  read->headers = request_headers(request);
  read->stream = GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!read->stream) {
    dispatch_read(std::move(read));
    return;
  }
  const std::size_t announced = announced_length(read->headers);
  if (announced > kMaxCommandBody) {
    dispatch_over_limit(std::move(read));
    return;
  }
  // One byte more than announced, so the end shows without growing the buffer.
  if (announced > 0) read->buffer.resize(announced + 1);
  read_next(std::move(read));
}

}  // namespace tesk::shell
