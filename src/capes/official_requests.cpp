/*
 * Talks to the online service about the official capes and fetches their pictures from the texture
 * host. Reading the list, changing the active cape and verifying that change all go through one
 * request function, which adds the player's token and limits the answer. Texture downloads take a
 * separate path with the general HTTP client and carry no token.
 */
#include "capes/official_requests.h"

#include "capes/pictures.h"
#include "core/http_client.h"
#include "core/json_body.h"
#include "core/try.h"
#include "core/url_policy.h"

namespace tesk::capes {
namespace {

constexpr std::size_t kOfficialAnswerLimit = 65536;

// Lets the path be appended with its own "/": a base ending in "/" would otherwise give
// "//v1/capes/official".
std::string trimmed_base(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

const core::HttpClient& online_http_client() {
  static const core::HttpClient client([] {
    core::HttpClientOptions options;
    options.connect_timeout = std::chrono::milliseconds(8000);
    options.total_timeout = std::chrono::milliseconds(15000);
    // These requests carry the access token, so a redirect is not followed with it; a 3xx comes
    // back as an ordinary unsuccessful answer.
    options.follow_redirects = false;
    return options;
  }());
  return client;
}

core::Result<HttpAnswer> official_capes_request(const OnlineServices& services, const OnlineIdentity& identity,
                                                std::string_view method, std::string_view suffix,
                                                const std::optional<nlohmann::json>& body) {
  auto base = online_base_url(services);
  if (!base) return std::unexpected(core::error_key("cape.unavailable"));
  core::HttpRequest request;
  request.method = std::string(method);
  request.url = trimmed_base(base->text) + "/v1/capes/official" + std::string(suffix);
  request.headers = {{"Authorization", "Bearer " + identity.accessToken},
                     {"X-Minecraft-UUID", identity.uuid},
                     {"Accept", "application/json"}};
  // The content type goes out only with a body, so the GETs carry neither.
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body->dump();
  }
  return read_answer_limited(online_http_client(), request, kOfficialAnswerLimit);
}

std::optional<OfficialCapes> fetch_official_capes(const OnlineServices& services, const OnlineIdentity& identity) {
  auto answer = official_capes_request(services, identity, "GET", "", std::nullopt);
  // Nothing means the list is unknown; a successful answer that is not a JSON object gives an
  // empty list instead.
  if (!answer || !answer->ok()) return std::nullopt;
  return parse_official_capes(core::parse_json_body(answer->body));
}

core::Result<void> select_official_cape(const OnlineServices& services, const OnlineIdentity& identity,
                                        std::string_view id) {
  auto answer = official_capes_request(services, identity, "PUT", "/active", nlohmann::json{{"capeId", id}});
  if (answer && answer->ok()) return {};
  // Below 500 the refusal is final unless the body says otherwise: a 409 with "mayHaveApplied":
  // true goes on to the check, a plain 409 returns its error, and a 503 is checked whatever its
  // body holds.
  if (answer && answer->status < 500) {
    const nlohmann::json body = core::parse_json_body(answer->body);
    // The order matters: operator[] on a const object needs the key to exist, and get<bool> throws
    // on another type.
    const bool may_have_applied = body.is_object() && body.contains("mayHaveApplied") &&
                                  body["mayHaveApplied"].is_boolean() && body["mayHaveApplied"].get<bool>();
    if (!may_have_applied) return std::unexpected(cape_answer_error(*answer));
  }
  // No answer, a server failure or "may have applied": what does the list say now?
  auto check = TESK_TRY(official_capes_request(services, identity, "GET", "", std::nullopt));
  if (!check.ok()) return std::unexpected(core::error_key("cape.unavailable"));
  // The list's active id is dashed lower case, so `id` must be too, or a change that did apply is
  // reported as unavailable. No active id compares unequal.
  if (parse_official_capes(core::parse_json_body(check.body)).activeCapeId == id) return {};
  return std::unexpected(core::error_key("cape.unavailable"));
}

core::Result<std::string> download_texture(const OnlineServices& services, std::string_view hash) {
  const std::string url = services.endpoints().texture_base + "/texture/" + std::string(hash);
  // The texture base can come from the environment, so the finished URL passes the policy before
  // anything is sent.
  if (auto allowed = core::check_url_allowed(url); !allowed)
    return std::unexpected(core::error_string("cape.unavailable", std::move(allowed.error())));
  core::HttpRequest request;
  request.url = url;
  auto answer = TESK_TRY(read_answer_limited(core::http_client(), request, kTexturePictureLimit));
  if (!answer.ok())
    return std::unexpected(core::error_string("cape.unavailable", "HTTP " + std::to_string(answer.status)));
  return std::move(answer.body);
}

}  // namespace tesk::capes
