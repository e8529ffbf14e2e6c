/*
 * Builds the sign-in requests and turns every answer into parsed JSON or an error key.
 * token_request, post_json and get_with_bearer differ only in method, headers and body; all three
 * end in send_login_request, which passes any answer it receives to login_answer. json_text_field
 * and active_skin_url then pick values out of the parsed JSON and treat a value of the wrong type
 * like a missing one.
 */
#include "accounts/microsoft_requests.h"

#include <utility>

#include "core/json_body.h"

namespace tesk::accounts {

namespace {

constexpr std::string_view kJson = "application/json";

// XErr as text: a non-negative JSON integer in decimal, a text unchanged;
// nothing for any other value.
std::optional<std::string> xerr_text(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0) return std::to_string(number);
    return std::nullopt;
  }
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

// The codes are compared as text, so 2148916233 gives the same key whether it came as a JSON
// number or as a string. These numbers exceed the signed 32-bit range, which is why xerr_text
// reads 64 bits.
core::CommandError xbox_error(const nlohmann::json& xerr) {
  const auto text = xerr_text(xerr);
  if (!text) return core::error_text("login.xbox.generic", "");
  if (*text == "2148916233") return core::error_key("login.xbox.noProfile");
  if (*text == "2148916235") return core::error_key("login.xbox.region");
  if (*text == "2148916238") return core::error_key("login.xbox.family");
  return core::error_text("login.xbox.generic", *text);
}

}  // namespace

// The body is looked at before the status, because it can say more: a 400 with "invalid_grant"
// becomes "login.credentialsExpired" and not just "HTTP 400".
core::Result<nlohmann::json> login_answer(long status, std::string_view body) {
  const auto parsed = core::parse_json(body);
  const bool has_json = parsed.has_value();
  // A body that is not JSON is no error yet. It matters only for a 2xx answer; a 503 with an HTML
  // page still ends as "HTTP 503".
  const nlohmann::json json = has_json ? *parsed : nlohmann::json();
  if (has_json && json.is_object()) {
    if (const auto xerr = json.find("XErr"); xerr != json.end()) return std::unexpected(xbox_error(*xerr));
    if (const auto error = json.find("error");
        error != json.end() && error->is_string() && error->get_ref<const std::string&>() == "invalid_grant") {
      return std::unexpected(core::error_key("login.credentialsExpired"));
    }
  }
  if (status >= 200 && status <= 299) {
    if (!has_json) return std::unexpected(core::error_key("login.failedGeneric"));
    return json;
  }
  return std::unexpected(core::error_string("login.failedGeneric", "HTTP " + std::to_string(status)));
}

core::Result<nlohmann::json> send_login_request(const core::HttpRequest& request) {
  auto response = core::http_client().send(request);
  // Taken only when no answer arrived at all. refresh_if_needed and ensure_account_session rely on
  // this to tell an unreachable service from one that refused.
  if (!response) return std::unexpected(core::error_http("login.network", response.error()));
  return login_answer(response->head.status, response->body);
}

core::Result<nlohmann::json> token_request(const MicrosoftEndpoints& endpoints, std::span<const FormField> fields) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = endpoints.identity_base + "/oauth20_token.srf";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", std::string(kJson)}};
  request.body = encode_form(fields);
  return send_login_request(request);
}

// Strings in the body must be valid UTF-8, because dump() throws on anything else with its default
// error handling.
core::Result<nlohmann::json> post_json(std::string_view url, const nlohmann::json& body) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = std::string(url);
  request.headers = {{"Content-Type", std::string(kJson)}, {"Accept", std::string(kJson)}};
  // nlohmann's objects keep their keys sorted by bytes, and dump() is compact.
  request.body = body.dump();
  return send_login_request(request);
}

core::Result<nlohmann::json> get_with_bearer(std::string_view url, std::string_view token) {
  // The shared client never logs headers, so the bearer token stays in this request.
  core::HttpRequest request;
  request.method = "GET";
  request.url = std::string(url);
  request.headers = {{"Authorization", "Bearer " + std::string(token)}, {"Accept", std::string(kJson)}};
  return send_login_request(request);
}

// An empty string counts as present; callers that need some text have to check for it themselves.
core::Result<std::string> json_text_field(const nlohmann::json& value, std::string_view key) {
  if (value.is_object()) {
    if (const auto it = value.find(key); it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return std::unexpected(core::error_key("login.failedGeneric"));
}

std::optional<std::string> active_skin_url(const nlohmann::json& profile) {
  if (!profile.is_object()) return std::nullopt;
  const auto skins = profile.find("skins");
  if (skins == profile.end() || !skins->is_array()) return std::nullopt;
  // Malformed or inactive entries are passed over, but the first "ACTIVE" one settles the answer.
  // If it has no text under "url", the result is nothing and later entries are not tried.
  for (const auto& skin : *skins) {
    if (!skin.is_object()) continue;
    const auto state = skin.find("state");
    if (state == skin.end() || !state->is_string() || state->get_ref<const std::string&>() != "ACTIVE") continue;
    const auto url = skin.find("url");
    if (url != skin.end() && url->is_string()) return url->get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tesk::accounts
