#pragma once
// The Microsoft sign-in chain: identity service token, Xbox Live user token,
// XSTS token, Minecraft sign-in and profile. Every call blocks its thread,
// keeps no state and may run on several threads at once. Tokens never appear
// in an error detail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/endpoints.h"
#include "accounts/store.h"  // AccountIdentity: the stored account a renewal is meant for
#include "core/errors.h"

namespace tesk::accounts {

struct SignInResult {
  std::string name;  // the Minecraft profile's "name"
  std::string uuid;  // the profile's "id", as the service writes it
  std::string refreshToken;
  std::string accessToken;  // Minecraft services
  std::optional<std::string> skinUrl;

  friend bool operator==(const SignInResult&, const SignInResult&) = default;
};

// Authorization code from the loopback redirect -> a playable account.
// The redirect address must be the one the authorize page was given.
[[nodiscard]] core::Result<SignInResult> exchange_code(const MicrosoftEndpoints& endpoints, std::string_view code,
                                                       std::string_view redirect_uri = kLoginRedirectUri);

// A full renewal from the Microsoft refresh token ("" or "0": "login.missingCredentials", nothing sent).
[[nodiscard]] core::Result<SignInResult> refresh_microsoft_login(const MicrosoftEndpoints& endpoints,
                                                                 std::string_view refresh_token);

// Xbox Live, XSTS, Minecraft sign-in and profile for a Microsoft access token.
[[nodiscard]] core::Result<SignInResult> xbox_chain(const MicrosoftEndpoints& endpoints,
                                                    std::string_view microsoft_access_token,
                                                    std::string_view refresh_token);

// Keeps an access token that is good for at least eight more hours and still
// reads the profile; renews otherwise. now_unix defaults to the system clock.
[[nodiscard]] core::Result<SignInResult> refresh_if_needed(const MicrosoftEndpoints& endpoints,
                                                           std::string_view access_token,
                                                           std::string_view refresh_token,
                                                           std::optional<std::int64_t> now_unix = std::nullopt);

// The "exp" of a JWT-shaped token, when it has a readable one.
[[nodiscard]] std::optional<std::uint64_t> token_expiry(std::string_view access_token);

// "login.accountMismatch" (detail: the stored name) when the result is another player.
[[nodiscard]] core::Result<void> check_same_account(const std::optional<AccountIdentity>& stored,
                                                    const SignInResult& result);

// "WARN Microsoft sign-in for <name> could not be renewed: <code>[ (<detail>)]".
[[nodiscard]] std::string renew_failure_text(std::string_view account_name, const core::CommandError& error);

// True when only a new interactive sign-in can help.
[[nodiscard]] bool is_final_login_error(std::string_view code);

}  // namespace tesk::accounts
