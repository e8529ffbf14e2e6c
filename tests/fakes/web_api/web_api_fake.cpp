/*
 * Puts two layers on top of the online fake's server: routes that features register and documents
 * stored by path. The constructor installs catch-all routes that try the feature routes first and
 * then, for GET, the documents, and otherwise answer 404. Both layers live in one shared block
 * behind a mutex, so they can change while the server is running. The setters for announcements
 * and scenes only work out a path and store a document there.
 */
#include "fakes/web_api/web_api_fake.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/text.h"

namespace tesk::test::web {
namespace {

using json = nlohmann::json;

// A control route's body; anything unreadable counts as an empty object.
json body_of(const RouteCall& call) {
  // Parsing without exceptions yields a discarded value on bad input, which fails the object test
  // just as an array or a number does.
  json body = json::parse(call.request.body, nullptr, false);
  return body.is_object() ? body : json::object();
}

}  // namespace

WebApiFake::WebApiFake(std::uint16_t port) : server_(port) {
  // Before the catch-all routes below, which would take it otherwise.
  server_.route(
      "POST", "/_fake/documents",
      [this](const RouteCall& call) {
        const json body = body_of(call);
        const std::string path = body.value("path", std::string());
        // A missing path reads as an empty string and is refused here too.
        if (!path.starts_with('/')) return FakeHttpResponse::error(400, "BAD_REQUEST");
        // Removal is decided first, so other fields sent with it are ignored. Removing a path that
        // holds nothing still answers 204.
        if (body.value("remove", false)) {
          remove(path);
          return FakeHttpResponse::empty(204);
        }
        const int status = body.value("status", 200);
        // When several bodies are sent, "json" wins over the others and "base64" wins over "text".
        // Base64 that can't be decoded is stored as an empty body.
        if (body.contains("json")) {
          serve_json(path, body["json"], status);
        } else {
          std::string bytes = body.value("text", std::string());
          if (body.contains("base64")) bytes = core::base64_decode(body.value("base64", std::string())).value_or("");
          serve_bytes(path, std::move(bytes), body.value("contentType", std::string("application/octet-stream")),
                      status);
        }
        return FakeHttpResponse::empty(204);
      },
      online::RouteAuth::None);
  // Every request the built-in routes leave goes through the features' routes, then the documents.
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    server_.route(
        method, "*",
        [documents = documents_](const RouteCall& call) {
          std::optional<FeatureRoute> chosen;
          std::map<std::string, std::string> params;
          std::optional<FakeHttpResponse> document;
          {
            // The lock covers only the lookup, and the match is copied out. The handler runs after
            // the lock is released, so it can call serve() or route() without blocking on this
            // mutex.
            const std::scoped_lock lock(documents->mutex);
            // The first matching route in the list wins. A pattern "/configs/:id/download" matches
            // "/configs/7/download" with params id = "7".
            for (const auto& route : documents->routes) {
              if (route.method != call.request.method) continue;
              if (auto matched = online::match_route(route.pattern, call.request.path)) {
                chosen = route;
                params = std::move(*matched);
                break;
              }
            }
            // Documents answer GET alone, and a matching feature route hides a document at the
            // same path.
            if (!chosen && call.request.method == "GET") {
              if (auto found = documents->byPath.find(call.request.path); found != documents->byPath.end())
                document = found->second;
            }
          }
          if (chosen) return chosen->handler(RouteCall{call.request, std::move(params), std::nullopt});
          if (document) return *document;
          return FakeHttpResponse::error(404, "NOT_FOUND");
        },
        online::RouteAuth::None);
  }
  // Only the documents are dropped; the feature routes stay registered, and their state is left to
  // the hooks the features add themselves.
  server_.on_reset([documents = documents_] {
    const std::scoped_lock lock(documents->mutex);
    documents->byPath.clear();
  });
}

// The document route's handler uses this object, so the server has to stop before the members go
// away.
WebApiFake::~WebApiFake() { stop(); }

std::string WebApiFake::base_url() const { return server_.base_url(); }
std::string WebApiFake::url(std::string_view path) const { return server_.url(path); }
std::uint16_t WebApiFake::port() const { return server_.port(); }

void WebApiFake::serve(std::string path, FakeHttpResponse response) {
  const std::scoped_lock lock(documents_->mutex);
  documents_->byPath[std::move(path)] = std::move(response);
}

void WebApiFake::serve_json(std::string path, const json& body, int status) {
  serve(std::move(path), FakeHttpResponse::json(status, body));
}

void WebApiFake::serve_bytes(std::string path, std::string bytes, std::string content_type, int status) {
  FakeHttpResponse response;
  response.status = status;
  // An empty content type leaves the header out altogether.
  if (!content_type.empty()) response.headers.emplace_back("Content-Type", std::move(content_type));
  response.body = std::move(bytes);
  serve(std::move(path), std::move(response));
}

void WebApiFake::remove(const std::string& path) {
  const std::scoped_lock lock(documents_->mutex);
  documents_->byPath.erase(path);
}

void WebApiFake::set_announcements(const json& list) { serve_json("/announcements/popups", list); }

void WebApiFake::set_announcement(const std::string& id, const json& announcement) {
  serve_json("/announcements/" + id, announcement);
}

void WebApiFake::set_announcement_image(const std::string& id, const std::string& image, std::string bytes,
                                        std::string content_type) {
  serve_bytes("/announcements/" + id + "/images/" + image, std::move(bytes), std::move(content_type));
}

// Shares its path with set_scene_answer, so whichever of the two was called last decides the
// answer.
void WebApiFake::set_scene(const json& scene) { serve_json("/launcher/scene", json{{"scene", scene}}); }

void WebApiFake::set_scene_answer(FakeHttpResponse response) { serve("/launcher/scene", std::move(response)); }

void WebApiFake::set_scene_photo(const std::string& id, std::string bytes, std::string content_type) {
  serve_bytes("/launcher/scenes/" + id + "/photo", std::move(bytes), std::move(content_type));
}

void WebApiFake::route(std::string method, std::string pattern, RouteHandler handler) {
  const std::scoped_lock lock(documents_->mutex);
  auto& routes = documents_->routes;
  // Has to come before the push, which moves from method and pattern while this comparison still
  // needs them. The replacement goes to the end of the list, behind routes that were registered
  // after the old one.
  std::erase_if(routes, [&](const FeatureRoute& route) { return route.method == method && route.pattern == pattern; });
  routes.push_back({std::move(method), std::move(pattern), std::move(handler)});
}

void WebApiFake::on_reset(std::function<void()> hook) { server_.on_reset(std::move(hook)); }
void WebApiFake::script(HttpScript script) { server_.script(std::move(script)); }

// Compares the whole path, so "/configs" does not count "/configs/options". Log entries of other
// kinds are skipped.
std::vector<LoggedEvent> WebApiFake::requests(std::string_view path) const {
  std::vector<LoggedEvent> found;
  for (auto& event : server_.log()) {
    if (event.kind == "request" && event.path == path) found.push_back(std::move(event));
  }
  return found;
}

std::size_t WebApiFake::hits(std::string_view path) const { return requests(path).size(); }
std::vector<LoggedEvent> WebApiFake::log() const { return server_.log(); }
void WebApiFake::reset() { server_.reset(); }
void WebApiFake::stop() { server_.stop(); }

}  // namespace tesk::test::web
