/*
 * Reads and builds the JSON of the session handshake without touching a socket. Text goes through
 * parse_session_message first; read_challenge then yields the server id, check_auth_answer
 * confirms the player, and read_session_grant takes out the bearer, capabilities and lifetime. An
 * "error" message at the challenge or the answer goes through session_error_kind, so rate limits
 * and refusals keep their own kind. The functions share no changing state; authenticate_message
 * and join_request_body write their keys in a fixed order.
 */
#include "capes/online_messages.h"
#include "core/ascii.h"

#include <algorithm>

#include "core/json_body.h"

namespace tesk::capes {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::uint64_t kDefaultRetryAfter = 60;
constexpr std::int64_t kShortestLifetimeMs = 1000;
constexpr std::int64_t kLongestLifetimeMs = 300000;

// The message's "type" when it is an object with a text "type".
const std::string* type_of(const json& message) {
  if (!message.is_object()) return nullptr;
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return nullptr;
  // The pointer leads into the message, so it is valid only while the caller keeps that message
  // alive and unchanged.
  return type->get_ptr<const std::string*>();
}

// Empty text passes, so read_session_grant checks the length of 64 before it calls this.
bool is_hex_text(std::string_view text) { return std::ranges::all_of(text, core::is_hex_digit); }

}  // namespace

// The parser stores 7 as unsigned and -7 as signed; the second test admits signed values of 0 or
// more that were built in code, and turns -7 away.
bool is_non_negative_integer(const json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

SessionResult<json> parse_session_message(std::string_view text) {
  auto message = core::parse_json(text);
  if (!message) return std::unexpected(session_unavailable("a message of the service is no JSON"));
  return std::move(*message);
}

SessionError session_error_kind(const json& message) {
  const auto code = message.is_object() ? message.find("code") : message.end();
  if (!message.is_object() || code == message.end() || !code->is_string()) {
    return session_unavailable("the service refused without a code");
  }
  const auto& text = code->get_ref<const std::string&>();
  if (text == "RATE_LIMIT") {
    const auto retry = message.find("retryAfter");
    // A retryAfter of 0 is kept, while -5, "5" or 5.0 gives the default of 60.
    const bool given = retry != message.end() && is_non_negative_integer(*retry);
    return {SessionErrorKind::RateLimited, given ? retry->get<std::uint64_t>() : kDefaultRetryAfter, "RATE_LIMIT"};
  }
  if (text == "AUTH_FAILED") return {SessionErrorKind::AuthFailed, 0, text};
  if (text == "BANNED" || text == "EMAIL_REQUIRED" || text == "MINECRAFT_REQUIRED") {
    return {SessionErrorKind::Refused, 0, text};
  }
  // The code is whatever text the service sent, so at most 64 bytes of it enter the error.
  return session_unavailable("the service refused with code " + text.substr(0, 64));
}

SessionResult<std::string> read_challenge(const json& message) {
  const std::string* type = type_of(message);
  if (type == nullptr) return std::unexpected(session_unavailable("the first message has no type"));
  if (*type == "error") return std::unexpected(session_error_kind(message));
  if (*type != "challenge") return std::unexpected(session_unavailable("the first message is no challenge"));
  const auto server_id = message.find("serverId");
  // get_ref throws on a value of another type, so is_string has to come before it.
  if (server_id == message.end() || !server_id->is_string() ||
      !check_server_id(server_id->get_ref<const std::string&>())) {
    return std::unexpected(session_unavailable("the challenge's serverId is not 40 hex digits"));
  }
  return server_id->get<std::string>();
}

// Only the answer's uuid is normalised here; the one passed in must already be in that form or
// nothing matches. An "unlinked" answer passes too, and online_session turns it down later.
SessionResult<void> check_auth_answer(const json& message, std::string_view uuid) {
  const std::string* type = type_of(message);
  if (type == nullptr) return std::unexpected(session_unavailable("the answer has no type"));
  if (*type == "error") return std::unexpected(session_error_kind(message));
  if (*type != "authenticated" && *type != "unlinked") {
    return std::unexpected(session_unavailable("the answer is neither authenticated nor unlinked"));
  }
  const auto answered = message.find("uuid");
  if (answered == message.end() || !answered->is_string()) {
    return std::unexpected(session_unavailable("the answer names no player"));
  }
  const auto normalised = normalize_player_uuid(answered->get_ref<const std::string&>());
  if (!normalised || *normalised != uuid)
    return std::unexpected(session_unavailable("the answer names another player"));
  return {};
}

SessionResult<SessionGrant> read_session_grant(const json& authenticated) {
  if (!authenticated.is_object()) return std::unexpected(session_unavailable("the answer is no object"));
  SessionGrant grant;
  // A missing list or an element that is no text costs only that capability, while a bad bearer
  // below fails the whole grant.
  if (const auto list = authenticated.find("capabilities"); list != authenticated.end() && list->is_array()) {
    for (const auto& element : *list) {
      if (element.is_string()) grant.capabilities.push_back(element.get<std::string>());
    }
  }
  const auto bearer = authenticated.find("bearer");
  if (bearer == authenticated.end() || !bearer->is_string() || bearer->get_ref<const std::string&>().size() != 64 ||
      !is_hex_text(bearer->get_ref<const std::string&>())) {
    return std::unexpected(session_unavailable("the bearer is not 64 hex digits"));
  }
  grant.bearer = bearer->get<std::string>();
  std::int64_t lifetime = 0;
  if (const auto expires = authenticated.find("expiresInMs");
      expires != authenticated.end() && is_non_negative_integer(*expires)) {
    // The cap is applied while the value is still unsigned, so a number above the signed range
    // cannot turn negative in the cast.
    lifetime = static_cast<std::int64_t>(std::min<std::uint64_t>(expires->get<std::uint64_t>(), kLongestLifetimeMs));
  }
  // Without a usable expiresInMs lifetime is 0 and becomes 1000; 500 also becomes 1000, 120000
  // stays, and 900000 was already cut to 300000.
  grant.lifetime = std::chrono::milliseconds(std::max(lifetime, kShortestLifetimeMs));
  return grant;
}

std::string authenticate_message(std::string_view name, std::span<const std::string> capabilities) {
  ordered_json message;
  // Set up before the loop so that an empty list is written as [] and the key is not left out.
  message["capabilities"] = ordered_json::array();
  for (const auto& capability : capabilities) message["capabilities"].push_back(capability);
  message["type"] = "authenticate";
  message["username"] = std::string(name);
  // Bytes that are not valid UTF-8 are written as the replacement character; the default handler
  // would throw.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string join_request_body(const OnlineIdentity& identity, std::string_view server_id) {
  std::string plain;
  // "01234567-89ab-cdef-0123-456789abcdef" becomes the same 32 digits without the dashes.
  std::ranges::copy_if(identity.uuid, std::back_inserter(plain), [](char c) { return c != '-'; });
  ordered_json body;
  body["accessToken"] = identity.accessToken;
  body["selectedProfile"] = plain;
  body["serverId"] = std::string(server_id);
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tesk::capes
