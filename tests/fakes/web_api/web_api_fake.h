#pragma once
// A loopback stand-in for the maker's web API on 127.0.0.1: documents and
// pictures served by path, the home scene and its photo, one-off scripted
// answers, and a log of every request (so tests count hits). It runs on the
// online-service fake's HTTP side, so scripts, the log and the control routes
// ("/_fake/script", "/_fake/log", "/_fake/reset") work the same way.
//
// Adding routes: a feature either loads documents (serve, serve_json) or
// writes one install function that calls route() (state of its own in a
// shared_ptr its handlers capture, cleared in on_reset()), and lists that
// function in web_api_routes.cpp so that the executable serves it too.
// The executable loads documents through POST /_fake/documents
// {"path", "status"?, "contentType"?, and one of "json", "text", "base64"};
// {"path", "remove": true} takes one away.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/online/online_fake.h"

namespace tesk::test::web {

using online::FakeHttpResponse;
using online::HttpScript;
using online::LoggedEvent;
using online::RouteCall;
using online::RouteHandler;

class WebApiFake {
 public:
  explicit WebApiFake(std::uint16_t port = 0);
  ~WebApiFake();
  WebApiFake(const WebApiFake&) = delete;
  WebApiFake& operator=(const WebApiFake&) = delete;

  // What TESK_WEB_API_URL takes: "http://127.0.0.1:<port>"; request paths follow it.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::string url(std::string_view path) const;
  [[nodiscard]] std::uint16_t port() const;

  // GET <path> (any query) answers this until replaced, removed or reset.
  // Unknown paths get 404 {"code":"NOT_FOUND"}.
  void serve(std::string path, FakeHttpResponse response);
  void serve_json(std::string path, const nlohmann::json& body, int status = 200);
  void serve_bytes(std::string path, std::string bytes, std::string content_type, int status = 200);
  void remove(const std::string& path);

  // The announcements: the pop-up list, one announcement and its pictures.
  void set_announcements(const nlohmann::json& list);
  void set_announcement(const std::string& id, const nlohmann::json& announcement);
  void set_announcement_image(const std::string& id, const std::string& image, std::string bytes,
                              std::string content_type);

  // The home scene: "/launcher/scene" answers {"scene": scene}; a status alone
  // (204, 404, 500) answers an empty body; the photo is served for any "rev".
  void set_scene(const nlohmann::json& scene);
  void set_scene_answer(FakeHttpResponse response);
  void set_scene_photo(const std::string& id, std::string bytes, std::string content_type = "image/png");

  // Routes of a feature: exact method, "/:name" segments; matched before documents.
  void route(std::string method, std::string pattern, RouteHandler handler);
  void on_reset(std::function<void()> hook);
  // One-off answers, as on the online-service fake.
  void script(HttpScript script);

  // Requests to the path (any method and query), oldest first.
  [[nodiscard]] std::vector<LoggedEvent> requests(std::string_view path) const;
  [[nodiscard]] std::size_t hits(std::string_view path) const;
  [[nodiscard]] std::vector<LoggedEvent> log() const;

  // Forgets documents, scripts, the log and every feature's state.
  void reset();
  // Stops listening and joins every thread; also done by the destructor.
  void stop();

  [[nodiscard]] online::OnlineFake& server() { return server_; }

 private:
  struct FeatureRoute {
    std::string method;
    std::string pattern;
    RouteHandler handler;
  };
  struct Documents {
    std::mutex mutex;
    std::map<std::string, FakeHttpResponse> byPath;
    std::vector<FeatureRoute> routes;  // a later route for the same pair replaces the earlier
  };
  std::shared_ptr<Documents> documents_ = std::make_shared<Documents>();
  online::OnlineFake server_;
};

// Every feature's routes, as the executable serves them (web_api_routes.cpp).
void install_web_api_routes(WebApiFake& fake);

}  // namespace tesk::test::web
