/*
 * Turns a failed web answer, its HTTP status and body, into the error for the page. The body is
 * first read into a code, a message and a retry time, with defaults for what is missing. Then the
 * rules are tried in a fixed order, and the first match wins: rate limit, expired login,
 * unsupported address, known code, the service's message and last the bare status.
 */
#include "community/community_error.h"

#include <array>
#include <string>
#include <utility>

#include "capes/online_messages.h"
#include "core/json_body.h"
#include "core/text.h"

namespace tesk::community {
namespace {

using nlohmann::json;

constexpr std::uint64_t kDefaultRetryAfter = 60;
constexpr std::size_t kMessageScalars = 200;

struct ErrorBody {
  std::string code;
  std::string message;
  std::uint64_t retryAfter = kDefaultRetryAfter;
};

std::string text_member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ErrorBody read_error_body(std::string_view bytes) {
  ErrorBody body;
  const json parsed = core::parse_json_body(bytes);
  // A body that is no JSON object leaves the defaults, so the status alone decides.
  if (!parsed.is_object()) return body;
  body.code = text_member(parsed, "code");
  body.message = core::first_scalars(text_member(parsed, "message"), kMessageScalars);
  // A negative or fractional retryAfter is passed over and the default of 60 stays.
  if (const auto retry = parsed.find("retryAfter"); retry != parsed.end() && capes::is_non_negative_integer(*retry)) {
    body.retryAfter = retry->get<std::uint64_t>();
  }
  return body;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCodeKeys{{
    {"BANNED", "community.banned"},
    {"EMAIL_REQUIRED", "community.emailRequired"},
    {"FAVORITES_LIMIT", "community.favoritesLimit"},
    {"BINDING_CHANGED", "community.bindingChanged"},
    {"INVALID_PASSWORD", "community.wrongPassword"},
    {"MINECRAFT_REQUIRED", "community.notLinked"},
}};

}  // namespace

core::CommandError community_error(std::uint16_t status, std::string_view bytes) {
  const ErrorBody body = read_error_body(bytes);
  // Status or code is enough by itself: a 403 with "RATE_LIMITED" counts as a rate limit too.
  if (status == 429 || body.code == "RATE_LIMITED" || body.code == "RATE_LIMIT") {
    return core::error_number("community.rateLimited", body.retryAfter);
  }
  if (status == 401) return core::error_key("community.loginExpired");
  // A 404 with another code goes on to the table, so "BANNED" still gives "community.banned".
  if (status == 404 && (body.code.empty() || body.code == "NOT_FOUND")) return core::error_key("community.unsupported");
  for (const auto& [code, key] : kCodeKeys) {
    if (body.code == code) return core::error_key(key);
  }
  if (!body.message.empty()) return core::error_text("community.failed", body.message);
  // Status 500 with code "X" and no message reads "HTTP 500 X".
  return core::error_string("community.failed", "HTTP " + std::to_string(status) + " " + body.code);
}

}  // namespace tesk::community
