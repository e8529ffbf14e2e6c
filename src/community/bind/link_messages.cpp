/*
 * Writes the launcher's link requests as JSON, sorts the service's frames into kinds the worker
 * can act on, and maps the service's error codes to errors for the page. Each request carries a
 * requestId, by which the worker later matches the answer. Typed link codes are cleaned here
 * before they become part of a request.
 */
#include "community/bind/link_messages.h"

#include <map>

#include "core/ascii.h"
#include "core/json_body.h"
#include "core/text.h"

namespace tesk::community {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kDefaultRetryAfter = 60;
constexpr std::size_t kDetailLimit = 200;

// Missing, negative and fractional values give the default: -5 and 2.5 both become 60. Unsigned
// numbers are tested first because one above the signed 64-bit range would be misread by the
// signed check.
std::uint64_t retry_after(const json& message) {
  const auto found = message.find("retryAfter");
  if (found == message.end()) return kDefaultRetryAfter;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return kDefaultRetryAfter;
}

std::string text_of(const json& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string link_request_id(std::uint32_t counter) { return "launcher-link-" + std::to_string(counter); }

std::string link_request_frame(json request, const std::string& request_id) {
  request["requestId"] = request_id;
  return request.dump();  // nlohmann's object keeps its keys in byte order
}

LinkMessage read_link_message(std::string_view text) {
  LinkMessage message;
  // Capped like every other answer of the service: the reply copies it.
  json parsed = core::parse_json_body(text);
  if (!parsed.is_object()) return message;
  const auto type = parsed.find("type");
  if (type == parsed.end() || !type->is_string()) return message;
  static const std::map<std::string, LinkMessageKind, std::less<>> kinds = {
      {"link_code_preview", LinkMessageKind::Preview},
      {"link_result", LinkMessageKind::LinkResult},
      {"error", LinkMessageKind::Error},
      {"authenticated", LinkMessageKind::Authenticated},
  };
  const auto kind = kinds.find(type->get_ref<const std::string&>());
  if (kind == kinds.end()) return message;
  message.kind = kind->second;
  if (const auto id = parsed.find("requestId"); id != parsed.end()) {
    // Set even when the id is not a text, so that the worker can tell an error with an odd id from
    // one with no id at all.
    message.hasRequestId = true;
    if (id->is_string()) message.requestId = id->get<std::string>();
  }
  // Must stay last: type and id are iterators into parsed and are of no use once it is moved.
  message.object = std::move(parsed);
  return message;
}

nlohmann::ordered_json link_reply(const json& message) { return nlohmann::ordered_json(message); }

core::CommandError link_error(const json& message) {
  static const std::map<std::string, std::string, std::less<>> keys = {
      {"BANNED", "community.banned"},           {"CODE_INVALID", "bind.linkCodeInvalid"},
      {"CODE_EXPIRED", "bind.linkCodeExpired"}, {"EMAIL_REQUIRED", "bind.emailRequired"},
      {"ALREADY_LINKED", "bind.alreadyLinked"}, {"CONFIRM_INVALID", "bind.confirmInvalid"},
  };
  const auto code_value = message.is_object() ? message.find("code") : message.end();
  const bool has_code = message.is_object() && code_value != message.end() && code_value->is_string();
  const std::string code = has_code ? code_value->get<std::string>() : std::string();
  // Handled apart from the table because this error carries a number, the time to wait.
  if (has_code && (code == "RATE_LIMIT" || code == "RATE_LIMITED"))
    return core::error_number("community.rateLimited", retry_after(message));
  if (has_code) {
    if (const auto key = keys.find(code); key != keys.end()) return core::error_key(key->second);
  }
  // For a code outside the table the service's own text is used, and the code stands in when there
  // is no text "message": {"code":"X"} becomes "community.failed" with "X".
  const auto text = message.is_object() && message.contains("message") && message["message"].is_string()
                        ? text_of(message, "message")
                        : code;
  return core::error_text("community.failed", core::first_scalars(text, kDetailLimit));
}

// Separators and other characters are skipped, so "ab12-cd34-ef56" becomes "AB12CD34EF56". A
// thirteenth letter or digit ends the loop early, whatever follows it.
std::optional<std::string> clean_link_code(std::string_view code) {
  std::string cleaned;
  for (const char c : code) {
    if (!core::is_ascii_alnum(c)) continue;
    cleaned.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    if (cleaned.size() > 12) return std::nullopt;
  }
  if (cleaned.size() != 12) return std::nullopt;
  return cleaned;
}

}  // namespace tesk::community
