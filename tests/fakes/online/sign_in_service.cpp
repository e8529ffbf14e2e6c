/*
 * Answers a launcher's sign-in calls as a chain in which each answer feeds the next request, from
 * a refresh token to an access token and then a profile. The refresh token travels inside the
 * tokens between: "r1" becomes "ms-access:r1", "xbl-user:r1" and "xsts:r1", and the login call
 * takes it out again to find the account. The accounts sit in one map behind a mutex, shared by
 * the route handlers, the reset hook and the handle that the caller gets back.
 */
#include "fakes/online/sign_in_service.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/text.h"

namespace tesk::test::online {
namespace {

using json = nlohmann::json;

// Each step's token carries the refresh token it started from, so the next
// step knows the account without state of its own.
constexpr std::string_view kMicrosoftToken = "ms-access:";
constexpr std::string_view kUserToken = "xbl-user:";
constexpr std::string_view kXstsToken = "xsts:";
constexpr std::string_view kUserHash = "uhs-fake";

// Returns the value of the first pair whose decoded key equals the wanted one. A key without '='
// gives an empty string and an absent key gives nullopt: in "a=1&b", "a" gives "1", "b" gives ""
// and "c" gives nullopt.
std::optional<std::string> form_value(std::string_view body, std::string_view wanted) {
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto pair = body.substr(0, amp);
    const auto eq = pair.find('=');
    if (core::decode_form_component(pair.substr(0, eq)) == wanted)
      return eq == std::string_view::npos ? "" : core::decode_form_component(pair.substr(eq + 1));
    // Without another '&' the body must become empty to end the loop; npos + 1 would wrap to 0 and
    // scan the same pair for ever.
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string> after_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return std::string(text.substr(prefix.size()));
}

// Builds {"Token": token, "DisplayClaims": {"xui": [{"uhs": "uhs-fake"}]}}. The login route
// expects this same hash in the identity it is sent, so both have to use kUserHash.
json claims(std::string token) {
  return {{"Token", std::move(token)}, {"DisplayClaims", {{"xui", json::array({{{"uhs", kUserHash}}})}}}};
}

FakeHttpResponse invalid_grant() { return FakeHttpResponse::json(400, {{"error", "invalid_grant"}}); }

std::string without_dashes(std::string text) {
  std::erase(text, '-');
  return text;
}

}  // namespace

void SignInService::add_account(std::string refresh_token, SignInAccount account) {
  const std::scoped_lock lock(mutex_);
  by_refresh_token_[std::move(refresh_token)] = std::move(account);
}

void SignInService::reset() {
  const std::scoped_lock lock(mutex_);
  by_refresh_token_.clear();
}

std::shared_ptr<SignInService> install_sign_in_routes(OnlineFake& fake) {
  auto service = std::make_shared<SignInService>();
  std::weak_ptr<SignInService> weak = service;
  // The hook holds a weak pointer, so it does not extend the service's life; the handlers that
  // capture the shared pointer do.
  fake.on_reset([weak] {
    if (auto alive = weak.lock()) alive->reset();
  });
  // Gives back a copy, so the account stays usable after the lock is released. An absent token is
  // mapped to end() and so counts as unknown.
  const auto known = [service](const std::optional<std::string>& refresh) -> std::optional<SignInAccount> {
    const std::scoped_lock lock(service->mutex_);
    const auto found = refresh ? service->by_refresh_token_.find(*refresh) : service->by_refresh_token_.end();
    if (found == service->by_refresh_token_.end()) return std::nullopt;
    return found->second;
  };
  fake.route(
      "POST", "/oauth20_token.srf",
      [known](const RouteCall& call) {
        const auto refresh = form_value(call.request.body, "refresh_token");
        // An absent grant type compares unequal and an absent token is unknown, so beyond this
        // check refresh holds a value and can be dereferenced. The answer repeats the same refresh
        // token, which therefore works again next time.
        if (form_value(call.request.body, "grant_type") != "refresh_token" || !known(refresh)) return invalid_grant();
        return FakeHttpResponse::json(200, {{"token_type", "bearer"},
                                            {"expires_in", 3600},
                                            {"access_token", std::string(kMicrosoftToken) + *refresh},
                                            {"refresh_token", *refresh}});
      },
      RouteAuth::None);
  fake.route(
      "POST", "/user/authenticate",
      [](const RouteCall& call) {
        const json body = json::parse(call.request.body, nullptr, false);
        const std::string ticket = body.is_object() ? body.value("/Properties/RpsTicket"_json_pointer, "") : "";
        // The ticket "d=ms-access:r1" yields "r1". Neither this route nor the next looks the
        // account up, so an unregistered token gets as far as the login route before it is
        // refused.
        const auto refresh = after_prefix(ticket, "d=" + std::string(kMicrosoftToken));
        if (!refresh) return FakeHttpResponse::json(401, json::object());
        return FakeHttpResponse::json(200, claims(std::string(kUserToken) + *refresh));
      },
      RouteAuth::None);
  fake.route(
      "POST", "/xsts/authorize",
      [](const RouteCall& call) {
        const json body = json::parse(call.request.body, nullptr, false);
        const json tokens =
            body.is_object() ? body.value("/Properties/UserTokens"_json_pointer, json::array()) : json();
        // The order of the checks matters: size and first element are read only once the value is
        // known to be an array. Exactly one string is accepted; an empty list or two tokens end in
        // 401.
        const auto refresh = tokens.is_array() && tokens.size() == 1 && tokens[0].is_string()
                                 ? after_prefix(tokens[0].get<std::string>(), kUserToken)
                                 : std::nullopt;
        if (!refresh) return FakeHttpResponse::json(401, json::object());
        return FakeHttpResponse::json(200, claims(std::string(kXstsToken) + *refresh));
      },
      RouteAuth::None);
  fake.route(
      "POST", "/authentication/login_with_xbox",
      [known](const RouteCall& call) {
        const json body = json::parse(call.request.body, nullptr, false);
        const std::string identity = body.is_object() ? body.value("identityToken", "") : "";
        // The identity "XBL3.0 x=uhs-fake;xsts:r1" yields "r1"; another hash or token prefix gives
        // nullopt, which is refused like an unknown account.
        const auto account =
            known(after_prefix(identity, "XBL3.0 x=" + std::string(kUserHash) + ";" + std::string(kXstsToken)));
        if (!account) return FakeHttpResponse::json(401, json::object());
        return FakeHttpResponse::json(200, {{"access_token", account->accessToken}, {"expires_in", 86400}});
      },
      RouteAuth::None);
  fake.route(
      "GET", "/minecraft/profile",
      [service](const RouteCall& call) {
        // Without a bearer header this is nullopt, which equals no access token, so the loop falls
        // through to 401. The map is keyed by refresh token, hence the scan.
        const auto bearer = after_prefix(call.request.header("authorization").value_or(""), "Bearer ");
        const std::scoped_lock lock(service->mutex_);
        for (const auto& [refresh, account] : service->by_refresh_token_) {
          if (bearer == account.accessToken)
            return FakeHttpResponse::json(
                200, {{"id", without_dashes(account.uuid)}, {"name", account.name}, {"skins", json::array()}});
        }
        return FakeHttpResponse::json(401, json::object());
      },
      RouteAuth::None);
  fake.route(
      "POST", "/_fake/sign-in",
      [service](const RouteCall& call) {
        const json body = json::parse(call.request.body, nullptr, false);
        if (!body.is_object()) return FakeHttpResponse::error(400, "BAD_REQUEST");
        // add_account takes the mutex itself, so this handler must not hold it. Fields left out
        // become empty strings, and a refresh token already registered gets the new account.
        service->add_account(body.value("refreshToken", ""),
                             {body.value("name", ""), body.value("uuid", ""), body.value("accessToken", "")});
        return FakeHttpResponse::empty(204);
      },
      RouteAuth::None);
  return service;
}

}  // namespace tesk::test::online
