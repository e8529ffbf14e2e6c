/*
 * Turns an authorization code or a refresh token into a Minecraft account through a chain of
 * blocking requests. exchange_code and refresh_microsoft_login each obtain a Microsoft access
 * token and pass it to xbox_chain. There each answer yields what the next request needs: user
 * token, XSTS token with user hash, Minecraft token, then the profile. The first step that fails
 * ends the chain with an error, so callers get a complete account or none, and storing it is left
 * to them.
 */
#include "accounts/microsoft.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "accounts/microsoft_requests.h"
#include "core/try.h"

namespace tesk::accounts {

core::Result<SignInResult> exchange_code(const MicrosoftEndpoints& endpoints, std::string_view code,
                                         std::string_view redirect_uri) {
  const std::array<FormField, 4> fields{{
      {"client_id", endpoints.client_id},
      {"code", std::string(code)},
      {"grant_type", "authorization_code"},
      {"redirect_uri", std::string(redirect_uri)},
  }};
  const auto answer = TESK_TRY(token_request(endpoints, fields));
  auto access = TESK_TRY(json_text_field(answer, "access_token"));
  // Required here, unlike in a renewal, because there is no earlier refresh token to fall back on.
  auto refresh = TESK_TRY(json_text_field(answer, "refresh_token"));
  return xbox_chain(endpoints, access, refresh);
}

core::Result<SignInResult> refresh_microsoft_login(const MicrosoftEndpoints& endpoints,
                                                   std::string_view refresh_token) {
  if (refresh_token.empty() || refresh_token == "0") {
    return std::unexpected(core::error_key("login.missingCredentials"));
  }
  const std::array<FormField, 3> fields{{
      {"client_id", endpoints.client_id},
      {"grant_type", "refresh_token"},
      {"refresh_token", std::string(refresh_token)},
  }};
  const auto answer = TESK_TRY(token_request(endpoints, fields));
  auto access = TESK_TRY(json_text_field(answer, "access_token"));
  // The service may keep the old refresh token valid and send none back.
  auto renewed = json_text_field(answer, "refresh_token");
  // With the fallback the result carries a refresh token either way, so storing it does not wipe
  // the one still in use.
  const std::string refresh = renewed ? std::move(*renewed) : std::string(refresh_token);
  return xbox_chain(endpoints, access, refresh);
}

// refresh_token takes no part in the requests here; it is only copied into the result.
core::Result<SignInResult> xbox_chain(const MicrosoftEndpoints& endpoints, std::string_view microsoft_access_token,
                                      std::string_view refresh_token) {
  using nlohmann::json;

  const json user_body = {
      {"Properties",
       {{"AuthMethod", "RPS"},
        {"RpsTicket", "d=" + std::string(microsoft_access_token)},
        {"SiteName", kXboxUserAuthSiteName}}},
      {"RelyingParty", kXboxRelyingParty},
      {"TokenType", "JWT"},
  };
  const auto user = TESK_TRY(post_json(endpoints.user_auth_base + "/user/authenticate", user_body));
  auto user_token = TESK_TRY(json_text_field(user, "Token"));

  // json::array makes the one-element list explicit, since nlohmann's bare braces around a single
  // value can be taken for the value itself.
  const json xsts_body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({user_token})}}},
      {"RelyingParty", kMinecraftRelyingParty},
      {"TokenType", "JWT"},
  };
  const auto xsts = TESK_TRY(post_json(endpoints.xsts_base + "/xsts/authorize", xsts_body));
  auto xsts_token = TESK_TRY(json_text_field(xsts, "Token"));
  // "/DisplayClaims/xui/0/uhs", walked by hand: a JSON pointer throws on answers of the wrong shape.
  const json* user_hash = nullptr;
  if (xsts.is_object()) {
    const auto claims = xsts.find("DisplayClaims");
    if (claims != xsts.end() && claims->is_object()) {
      const auto xui = claims->find("xui");
      // The emptiness test must come before [0], because indexing past the end of a const json
      // array is undefined behaviour.
      if (xui != claims->end() && xui->is_array() && !xui->empty() && (*xui)[0].is_object()) {
        const auto uhs = (*xui)[0].find("uhs");
        if (uhs != (*xui)[0].end() && uhs->is_string()) user_hash = &*uhs;
      }
    }
  }
  // Without the hash the identity token below cannot be formed, so the chain stops before the
  // Minecraft request.
  if (user_hash == nullptr) return std::unexpected(core::error_key("login.failedGeneric"));

  // A hash "123" and an XSTS token "abc" give "XBL3.0 x=123;abc".
  const json minecraft_body = {
      {"identityToken", "XBL3.0 x=" + user_hash->get<std::string>() + ";" + xsts_token},
  };
  const auto minecraft = post_json(endpoints.minecraft_base + "/authentication/login_with_xbox", minecraft_body);
  if (!minecraft) return std::unexpected(minecraft.error());
  auto minecraft_token = TESK_TRY(json_text_field(*minecraft, "access_token"));

  // The Minecraft token, not the Microsoft one, authorizes this request and later becomes the
  // result's accessToken. A profile without a readable name or id fails the whole sign-in.
  const auto profile = TESK_TRY(get_with_bearer(endpoints.minecraft_base + "/minecraft/profile", minecraft_token));
  auto name = TESK_TRY(json_text_field(profile, "name"));
  auto id = TESK_TRY(json_text_field(profile, "id"));

  return SignInResult{std::move(name), std::move(id), std::string(refresh_token), std::move(minecraft_token),
                      active_skin_url(profile)};
}

}  // namespace tesk::accounts
