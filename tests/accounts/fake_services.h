/*
 * Plays the sign-in chain's HTTP services for tests: the token exchange, the user token, the XSTS
 * token, and the Minecraft login with its profile. Each handler first looks for a scripted answer
 * to its path, then compares the request with the public token fields, and hands out the token
 * that the next step must present. The handlers share the redirect address, the scripts and the
 * list of problems under one mutex. The public token fields are read without it, so change them
 * only while no request is running.
 */
#pragma once
// The four sign-in services on loopback, shared by the chain and the session tests.

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/endpoints.h"
#include "core/text.h"
#include "fakes/loopback_http_server.h"

namespace tesk::accounts {

using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpServer;

inline constexpr std::string_view kClientId = "11111111-2222-3333-4444-555555555555";

inline FakeResponse json_answer(int status, const nlohmann::json& body) {
  FakeResponse response;
  response.status = status;
  response.body = body.dump();
  response.headers.emplace_back("Content-Type", "application/json");
  return response;
}

// Splits at '&' and then at the first '=', and decodes only afterwards, so an encoded separator
// stays inside its value. Order and repeats are kept, which token relies on; "a=1&b" gives a with
// "1" and b with an empty value.
inline std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto pair = body.substr(0, amp);
    const auto eq = pair.find('=');
    fields.emplace_back(core::decode_form_component(pair.substr(0, eq)),
                        eq == std::string_view::npos ? "" : core::decode_form_component(pair.substr(eq + 1)));
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
  }
  return fields;
}

// The four services on loopback. Each checks what the real one insists on and
// refuses anything else with 400, noting why; a path can be scripted to answer
// with something else instead.
class FakeSignInServices {
 public:
  // Every token contains "secret" so that a leak into a detail is easy to see.
  std::string code = "M.C5 3_bf/x+y=";
  std::string ms_access = "ms-access-secret";
  std::string ms_refresh = "ms-refresh-secret";
  // Differs from ms_refresh, so a test can tell the newly issued token from the one sent. The fake
  // goes on accepting only ms_refresh until a test changes that field.
  std::string issued_refresh = "ms-refresh-secret-2";
  std::string user_token = "xbl-user-secret";
  std::string xsts_token = "xsts-secret";
  std::string user_hash = "uhs4711";
  std::string mc_token = "mc-access-secret";
  nlohmann::json profile = {
      {"id", "0123456789abcdef0123456789abcdef"},
      {"name", "Steve"},
      {"skins", nlohmann::json::array({{{"state", "ACTIVE"}, {"url", "http://textures.test/skin/abc"}}})}};
  // When false, the token answer has no refresh_token key at all.
  bool answer_refresh_token = true;
  std::string stored_access;  // a Minecraft token from an earlier sign-in that the profile also accepts

  // The redirect address the code was issued for: the token exchange must name it.
  void set_redirect_uri(std::string uri) {
    const std::lock_guard lock(mutex_);
    redirect_uri_ = std::move(uri);
  }
  [[nodiscard]] std::string redirect_uri() const {
    const std::lock_guard lock(mutex_);
    return redirect_uri_;
  }

  // The handlers capture this, so the object must stay where it was built; its mutex member
  // already rules out copying and moving.
  FakeSignInServices() {
    identity.route("POST", "/oauth20_token.srf", [this](const FakeRequest& r) { return token(r); });
    user_auth.route("POST", "/user/authenticate", [this](const FakeRequest& r) { return user(r); });
    xsts.route("POST", "/xsts/authorize", [this](const FakeRequest& r) { return authorize(r); });
    minecraft.route("POST", "/authentication/login_with_xbox", [this](const FakeRequest& r) { return login(r); });
    minecraft.route("GET", "/minecraft/profile", [this](const FakeRequest& r) { return read_profile(r); });
  }

  // The client id goes along with the four base addresses because token refuses a request that
  // carries another one.
  [[nodiscard]] MicrosoftEndpoints endpoints() const {
    MicrosoftEndpoints endpoints;
    endpoints.identity_base = identity.url("");
    endpoints.user_auth_base = user_auth.url("");
    endpoints.xsts_base = xsts.url("");
    endpoints.minecraft_base = minecraft.url("");
    endpoints.client_id = std::string(kClientId);
    return endpoints;
  }

  // The answer stays in force for each request to this path until it is replaced or clear_scripts
  // runs. A scripted request skips the handler's checks, so it adds nothing to the problems.
  void script(const std::string& path, FakeResponse response) {
    const std::lock_guard lock(mutex_);
    scripted_.insert_or_assign(path, std::move(response));
  }

  void clear_scripts() {
    const std::lock_guard lock(mutex_);
    scripted_.clear();
  }

  // Returns a copy made under the lock, so the caller can go through it while handlers may still
  // add entries.
  [[nodiscard]] std::vector<std::string> problems() const {
    const std::lock_guard lock(mutex_);
    return problems_;
  }

  LoopbackHttpServer identity;
  LoopbackHttpServer user_auth;
  LoopbackHttpServer xsts;
  LoopbackHttpServer minecraft;

 private:
  std::optional<FakeResponse> scripted(const FakeRequest& request) {
    const std::lock_guard lock(mutex_);
    const auto it = scripted_.find(request.path);
    if (it == scripted_.end()) return std::nullopt;
    return it->second;
  }

  // Takes mutex_ itself, so a caller must not hold it: std::mutex cannot be locked twice by one
  // thread.
  FakeResponse refuse(const std::string& why, const nlohmann::json& body = nlohmann::json::object()) {
    const std::lock_guard lock(mutex_);
    problems_.push_back(why);
    return json_answer(400, body);
  }

  // The JSON services read compact bodies with sorted keys, sent as JSON.
  std::optional<nlohmann::json> json_body(const FakeRequest& request) {
    if (request.header("Content-Type") != "application/json" || request.header("Accept") != "application/json") {
      return std::nullopt;
    }
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    // nlohmann::json sorts object keys and dumps without spaces, so the round trip gives the same
    // bytes for {"a":1,"b":2} but not for {"b":2,"a":1}.
    if (body.is_discarded() || body.dump() != request.body) return std::nullopt;
    return body;
  }

  // Serves both the first exchange and the refresh. A badly formed request goes through refuse and
  // is recorded; a well-formed one with the wrong code or refresh token gets a plain
  // invalid_grant, which is a normal outcome for a client and not recorded.
  FakeResponse token(const FakeRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    if (request.header("Content-Type") != "application/x-www-form-urlencoded" ||
        request.header("Accept") != "application/json") {
      return refuse("token: headers", {{"error", "invalid_request"}});
    }
    const auto fields = form_fields(request.body);
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : fields) {
      names.push_back(name);
      values[name] = value;
    }
    // Looking up an absent name in the map gives an empty text, so a missing field fails like a
    // wrong one. The names list is separate and does not gain an entry from this.
    if (values["client_id"] != kClientId) return refuse("token: client_id", {{"error", "invalid_client"}});
    if (values["grant_type"] == "authorization_code") {
      // The whole list is compared, so a missing, extra, repeated or reordered field is refused.
      if (names != std::vector<std::string>{"client_id", "code", "grant_type", "redirect_uri"} ||
          values["redirect_uri"] != redirect_uri()) {
        return refuse("token: code fields", {{"error", "invalid_request"}});
      }
      if (values["code"] != code) return json_answer(400, {{"error", "invalid_grant"}});
    } else if (values["grant_type"] == "refresh_token") {
      if (names != std::vector<std::string>{"client_id", "grant_type", "refresh_token"}) {
        return refuse("token: refresh fields", {{"error", "invalid_request"}});
      }
      if (values["refresh_token"] != ms_refresh) return json_answer(400, {{"error", "invalid_grant"}});
    } else {
      return refuse("token: grant_type", {{"error", "unsupported_grant_type"}});
    }
    nlohmann::json answer = {{"token_type", "bearer"}, {"expires_in", 3600}, {"access_token", ms_access}};
    if (answer_refresh_token) answer["refresh_token"] = issued_refresh;
    return json_answer(200, answer);
  }

  // The ticket must be "d=" and the access token that token handed out. The expected body is built
  // anew for each request, so it follows a test that changes ms_access.
  FakeResponse user(const FakeRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto body = json_body(request);
    const nlohmann::json expected = {
        {"Properties",
         {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + ms_access}, {"SiteName", "user.auth.xboxlive.com"}}},
        {"RelyingParty", "http://auth.xboxlive.com"},
        {"TokenType", "JWT"}};
    if (!body || *body != expected) return refuse("user: body");
    return json_answer(200, {{"IssueInstant", "2024-01-01T00:00:00Z"},
                             {"Token", user_token},
                             {"DisplayClaims", {{"xui", nlohmann::json::array({{{"uhs", user_hash}}})}}}});
  }

  // Accepts only the user token issued by the step before, and answers with the same user hash as
  // that step.
  FakeResponse authorize(const FakeRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto body = json_body(request);
    const nlohmann::json expected = {
        {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::json::array({user_token})}}},
        {"RelyingParty", "rp://api.minecraftservices.com/"},
        {"TokenType", "JWT"}};
    if (!body || *body != expected) return refuse("xsts: body");
    return json_answer(
        200, {{"Token", xsts_token}, {"DisplayClaims", {{"xui", nlohmann::json::array({{{"uhs", user_hash}}})}}}});
  }

  FakeResponse login(const FakeRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto body = json_body(request);
    // Joins the results of the earlier steps; with the default fields the text is "XBL3.0
    // x=uhs4711;xsts-secret".
    if (!body || *body != nlohmann::json{{"identityToken", "XBL3.0 x=" + user_hash + ";" + xsts_token}}) {
      return refuse("login: body");
    }
    return json_answer(200, {{"username", "some-guid"}, {"access_token", mc_token}, {"expires_in", 86400}});
  }

  // A wrong token gets 401 and is not recorded as a problem. An empty stored_access is left out of
  // the comparison, since otherwise a bare "Bearer " would match it.
  FakeResponse read_profile(const FakeRequest& request) {
    if (auto answer = scripted(request)) return *answer;
    const auto authorization = request.header("Authorization");
    const bool known =
        authorization == "Bearer " + mc_token || (!stored_access.empty() && authorization == "Bearer " + stored_access);
    if (!known || request.header("Accept") != "application/json") {
      return json_answer(401, nlohmann::json::object());
    }
    return json_answer(200, profile);
  }

  // Guards the three members below; mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::string redirect_uri_ = "http://127.0.0.1:39802";
  std::map<std::string, FakeResponse> scripted_;
  std::vector<std::string> problems_;
};

}  // namespace tesk::accounts
