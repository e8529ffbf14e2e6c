#include "carrier/carrier_server.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_body.h"
#include "core/reply_http.h"
#include "page/embedded_files.h"

namespace tesk::carrier {
namespace {

using namespace std::chrono_literals;

// A comment line on an idle event stream finds clients that left without closing.
constexpr auto kEventStreamIdle = 15s;
constexpr std::string_view kEventsPath = "/_events";
constexpr std::string_view kTestEmitPrefix = "/_test/emit/";
constexpr std::string_view kTestTaskbarPath = "/_test/taskbar";
// Out of descriptors or memory for a moment: accepting again soon may succeed.
constexpr auto kAcceptRetryPause = 100ms;

Response json_response(int status, std::string body) {
  return Response{status, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, std::move(body)};
}

Response not_allowed(std::string_view allowed) {
  Response response = Response::text(405, "method not allowed");
  response.headers.emplace_back("Allow", std::string(allowed));
  return response;
}

std::optional<Response> page_file(const Request& request) {
  const page::EmbeddedFile* file = page::find_embedded_file(request.path);
  if (file == nullptr) return std::nullopt;
  if (request.method != "GET" && request.method != "HEAD") return not_allowed("GET, HEAD");
  return Response{200,
                  {{"Content-Type", std::string(file->content_type)},
                   {"Content-Security-Policy", std::string(page::content_security_policy())},
                   {"Cache-Control", "no-store"}},
                  page::embedded_file_bytes(*file)};
}

}  // namespace

CarrierServer::CarrierServer(platform::LoopbackListener listener, ServerParts parts,
                             std::chrono::milliseconds quiet_timeout)
    : listener_(std::move(listener)),
      port_(listener_.port()),
      own_host_("127.0.0.1:" + std::to_string(port_)),
      own_origin_("http://" + own_host_),
      parts_(parts),
      quiet_timeout_(quiet_timeout),
      accept_thread_([this] { accept_loop(); }) {}

CarrierServer::~CarrierServer() { stop(); }

void CarrierServer::stop() {
  {
    const std::scoped_lock lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  listener_.shutdown();
  if (accept_thread_.joinable()) accept_thread_.join();

  parts_.events.close();
  {
    const std::scoped_lock lock(waits_->mutex);
    waits_->stopping = true;
  }
  waits_->changed.notify_all();

  std::list<std::unique_ptr<Connection>> connections;
  {
    const std::scoped_lock lock(mutex_);
    for (const auto& connection : connections_) connection->socket.shutdown();
    connections.swap(connections_);
  }
  for (const auto& connection : connections) {
    if (connection->thread.joinable()) connection->thread.join();
  }
}

void CarrierServer::accept_loop() {
  for (;;) {
    auto socket = listener_.accept();
    if (!socket) {
      if (pause_after_accept_failure(socket.error())) continue;
      return;
    }
    (void)socket->set_read_timeout(quiet_timeout_);
    const std::scoped_lock lock(mutex_);
    accept_failing_ = false;
    if (stopping_) return;
    reap_finished();
    auto& connection = *connections_.emplace_back(std::make_unique<Connection>());
    connection.socket = std::move(*socket);
    try {
      connection.thread = std::thread([this, &connection] { serve(connection); });
      thread_failing_ = false;
    } catch (const std::system_error& error) {
      // Out of threads for now (a process limit): this connection is closed,
      // and the next one, once others have ended, may be served.
      if (!thread_failing_)
        std::fprintf(stderr, "tesk-carrier: cannot start a connection's thread (%s); closing it\n", error.what());
      thread_failing_ = true;
      connections_.pop_back();
    }
  }
}

bool CarrierServer::pause_after_accept_failure(std::error_code error) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  // The system's error number, read without a virtual call: out of descriptors,
  // even the sanitizers' checks of such a call fail.
  const int code = error.value();
  // The listener itself is gone: nothing will be accepted again.
  if (code == EINVAL || code == EBADF || code == ENOTSOCK) return false;
  // Out of descriptors (EMFILE, ENFILE) or buffers: finished connections free
  // them, so the listener waits a little and goes on.
  if (!accept_failing_)
    std::fprintf(stderr, "tesk-carrier: cannot accept a connection (%s); trying again\n", std::strerror(code));
  accept_failing_ = true;
  reap_finished();
  return !stopping_changed_.wait_for(lock, kAcceptRetryPause, [this] { return stopping_; });
}

bool CarrierServer::from_own_page(const Request& request) const {
  const auto host = request.header("host");
  if (!host || *host != own_host_) return false;
  const auto origin = request.header("origin");
  return !origin || *origin == own_origin_;
}

// Called with mutex_ held. A finished connection's thread has nothing left to
// do but return, so joining it here is short.
void CarrierServer::reap_finished() {
  std::erase_if(connections_, [](const std::unique_ptr<Connection>& connection) {
    if (!connection->done) return false;
    connection->thread.join();
    return true;
  });
}

void CarrierServer::serve(Connection& connection) {
  auto& socket = connection.socket;
  RequestReader reader(socket);
  for (;;) {
    auto request = reader.next();
    if (!request) {
      if (request.error().status != 0)
        (void)socket.write_all(format_response(Response::text(request.error().status, request.error().reason), false));
      break;
    }
    if (!from_own_page(*request)) {
      (void)socket.write_all(format_response(Response::text(403, "this carrier answers its own page only"), false));
      break;
    }
    if (request->path == kEventsPath) {
      if (request->method == "GET") {
        stream_events(socket);
      } else {
        (void)socket.write_all(format_response(not_allowed("GET"), false));
      }
      break;
    }
    const Response response = answer(*request);
    bool keep_alive = request->keep_alive;
    {
      const std::scoped_lock lock(mutex_);
      keep_alive = keep_alive && !stopping_;
    }
    if (socket.write_all(format_response(response, keep_alive, request->method != "HEAD"))) break;
    if (request->body_over_limit) reader.drop_unread_body();
    if (!keep_alive) break;
  }
  // The peer sees the end now; the descriptor itself is closed when reaped.
  socket.shutdown();
  const std::scoped_lock lock(mutex_);
  connection.done = true;
}

Response CarrierServer::answer(Request& request) {
  if (request.body_over_limit && !request.path.starts_with(core::kCommandPathPrefix))
    return Response::text(413, "request body too large");
  if (request.path.starts_with(core::kCommandPathPrefix)) {
    if (request.method != "POST") return not_allowed("POST");
    return run_command(request);
  }
  if (request.path.starts_with(kTestEmitPrefix)) {
    if (request.method != "POST") return not_allowed("POST");
    // Lets a test push an event as a command would, before commands that emit exist.
    const std::string event = request.path.substr(kTestEmitPrefix.size());
    std::string payload = request.body.empty() ? "null" : std::move(request.body);
    if (event.empty() || !core::json_depth_within(payload) || !nlohmann::json::accept(payload))
      return Response::text(400, "an event name and a JSON body");
    parts_.events.emit(event, std::move(payload));
    return json_response(200, "null");
  }
  if (request.path == kTestTaskbarPath) {
    if (request.method != "GET") return not_allowed("GET");
    return json_response(200, taskbar_json(parts_.app.taskbar()));
  }
  if (auto file = page_file(request)) return std::move(*file);
  return Response::text(404, "not found");
}

Response CarrierServer::run_command(Request& request) {
  auto call = request.body_over_limit
                  ? core::call_over_limit(request.path, std::move(request.headers))
                  : core::call_from_http(request.path, std::move(request.body), std::move(request.headers));
  if (!call) return Response{call.error().status, {{"Content-Type", call.error().content_type}}, call.error().body};

  auto slot = std::make_shared<std::optional<core::Reply>>();
  parts_.commands.post(std::move(*call), [waits = waits_, slot](core::Reply reply) {
    {
      const std::scoped_lock lock(waits->mutex);
      *slot = std::move(reply);
    }
    waits->changed.notify_all();
  });

  std::unique_lock lock(waits_->mutex);
  waits_->changed.wait(lock, [&] { return slot->has_value() || waits_->stopping; });
  if (!slot->has_value()) return Response::text(503, "the carrier is stopping");
  auto answer = core::reply_to_http(std::move(**slot));
  lock.unlock();
  return Response{answer.status,
                  {{"Content-Type", std::move(answer.content_type)}, {"Cache-Control", "no-store"}},
                  std::move(answer.body)};
}

void CarrierServer::stream_events(platform::StreamSocket& socket) {
  const auto stream = parts_.events.subscribe();
  if (!stream) {
    (void)socket.write_all(format_response(Response::text(503, "the carrier is stopping"), false));
    return;
  }
  // Subscribed before the head goes out: whoever saw the head gets every later event.
  const std::string head =
      format_stream_head(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}});
  if (socket.write_all(head + "retry: 1000\n\n")) return;
  for (;;) {
    const auto frames = stream->next(kEventStreamIdle);
    if (!frames) return;
    if (frames->empty() && socket.write_all(": idle\n\n")) return;
    // Each frame straight from the one copy all streams share, however large.
    for (const auto& frame : *frames) {
      if (socket.write_all(*frame)) return;
    }
  }
}

}  // namespace tesk::carrier
