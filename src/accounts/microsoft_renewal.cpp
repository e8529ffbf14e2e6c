/*
 * Decides whether a saved access token can still be used or the refresh token must be spent, and
 * judges the outcome. token_expiry reads the "exp" claim out of the token's middle part, and
 * refresh_if_needed compares it with the clock. That date is only a hint: the token must also get
 * an answer from the profile endpoint, or refresh_microsoft_login takes over. check_same_account
 * then ties a result to the stored account, and is_final_login_error tells callers which errors
 * make another attempt pointless.
 */
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "accounts/account.h"
#include "accounts/microsoft.h"
#include "accounts/microsoft_requests.h"
#include "core/ascii.h"
#include "core/json_body.h"

namespace tesk::accounts {

namespace {

// A token kept only when it is good for at least this long.
constexpr std::int64_t kKeepMargin = 8 * 60 * 60;

// Gives -1 for anything outside the alphabet, '=' included, so token_expiry has to strip padding
// before it decodes.
int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// base64url without padding; a lone trailing character cannot be decoded.
std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  // Each character adds six bits and a byte leaves as soon as eight are waiting. "TWE" is 19, 22,
  // 4: after 'W' twelve bits are held and 'M' leaves, after 'E' ten are held and 'a' leaves. The
  // two bits left over are dropped.
  for (const char c : text) {
    const int value = base64url_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string without_dashes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '-') out += c;
  }
  return out;
}

// Expects the dashes to be gone already: the dashed form has 36 characters and would fail the
// length test.
bool is_hex_uuid(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!core::is_hex_digit(c)) return false;
  }
  return true;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<std::uint64_t> token_expiry(std::string_view access_token) {
  const auto first = access_token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto payload = access_token.substr(first + 1);
  // With no second dot, everything after the first one is taken as the payload.
  if (const auto second = payload.find('.'); second != std::string_view::npos) payload = payload.substr(0, second);
  while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
  if (payload.empty()) return std::nullopt;
  const auto bytes = base64url_decode(payload);
  if (!bytes) return std::nullopt;
  const auto claims = core::parse_json_body(*bytes);
  if (!claims.is_object()) return std::nullopt;
  const auto exp = claims.find("exp");
  if (exp == claims.end()) return std::nullopt;
  if (exp->is_number_unsigned()) return exp->get<std::uint64_t>();
  // A negative or fractional "exp" gives nothing, which refresh_if_needed treats as a token that
  // is not fresh.
  if (exp->is_number_integer() && exp->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(exp->get<std::int64_t>());
  return std::nullopt;
}

core::Result<SignInResult> refresh_if_needed(const MicrosoftEndpoints& endpoints, std::string_view access_token,
                                             std::string_view refresh_token, std::optional<std::int64_t> now_unix) {
  const auto expiry = token_expiry(access_token);
  const std::int64_t now = now_unix.value_or(unix_now());
  // The comparison is unsigned, so a negative sum is caught first; the cast would turn it into a
  // huge number. With now at 1000000 the token must last until at least 1028800.
  const bool fresh = expiry && (now + kKeepMargin < 0 || *expiry >= static_cast<std::uint64_t>(now + kKeepMargin));
  if (fresh) {
    const auto profile = get_with_bearer(endpoints.minecraft_base + "/minecraft/profile", access_token);
    // Only an unreachable service ends the call here. Any other error, such as a refused token,
    // falls through to the full renewal.
    if (!profile && profile.error().code == "login.network") return std::unexpected(profile.error());
    if (profile) {
      auto name = json_text_field(*profile, "name");
      auto id = json_text_field(*profile, "id");
      if (name && id) {
        // Both tokens go back as they came in, since nothing was renewed on this path.
        return SignInResult{std::move(*name), std::move(*id), std::string(refresh_token), std::string(access_token),
                            active_skin_url(*profile)};
      }
    }
  }
  return refresh_microsoft_login(endpoints, refresh_token);
}

core::Result<void> check_same_account(const std::optional<AccountIdentity>& stored, const SignInResult& result) {
  if (!stored) return {};
  const auto stored_uuid = without_dashes(stored->uuid);
  bool same = false;
  // A usable stored UUID decides alone, so an account whose name has changed still matches. Names
  // are compared only when the stored UUID is not 32 hex digits once its dashes are removed.
  if (is_hex_uuid(stored_uuid)) {
    const auto renewed_uuid = without_dashes(result.uuid);
    same = renewed_uuid.size() == 32 && equals_ignore_ascii_case(renewed_uuid, stored_uuid);
  } else {
    same = equals_ignore_ascii_case(result.name, stored->name);
  }
  if (!same) return std::unexpected(core::error_text("login.accountMismatch", stored->name));
  return {};
}

std::string renew_failure_text(std::string_view account_name, const core::CommandError& error) {
  std::string text = "WARN Microsoft sign-in for ";
  text += account_name;
  text += " could not be renewed: ";
  text += error.code;
  if (error.detail) {
    text += " (";
    text += *error.detail;
    text += ")";
  }
  return text;
}

// Codes not listed here, such as "login.network", may pass with time, and background_renewal tries
// again on them.
bool is_final_login_error(std::string_view code) {
  return code == "login.accountMismatch" || code == "login.credentialsExpired" || code == "login.missingCredentials" ||
         code.starts_with("login.xbox.");
}

}  // namespace tesk::accounts
