/*
 * Fetches from the web API and holds the small text checks that go with it. A request passes the
 * URL policy, then the shared client under a byte limit, and comes back as a WebAnswer whatever
 * its HTTP status; web_get_json builds on that and judges both status and body. Failures of the
 * policy or the transport are put under one community key, so callers need not know the lower
 * layers' keys.
 */
#include "community/web_api.h"

#include <algorithm>
#include <utility>

#include "capes/online_request.h"
#include "community/community_error.h"
#include "community/web_endpoints.h"
#include "core/ascii.h"
#include "core/http_client.h"
#include "core/json_body.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/url_policy.h"

namespace tesk::community {
namespace {

constexpr std::string_view kUnavailable = "community.unavailable";

bool is_header_text(std::string_view value) {
  // The unsigned parameter matters: where char is signed, bytes from 0x80 up would be negative.
  // They fail the range here, as do line breaks and 0x7F.
  return std::ranges::all_of(value, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace

std::string web_api_base() {
  std::string base = core::env_path("TESK_WEB_API_URL").value_or(std::string(kWebApiBase));
  while (base.ends_with('/')) base.pop_back();
  return base;
}

core::Result<WebAnswer> web_get(std::string_view url, std::string_view accept, std::size_t limit) {
  auto allowed = core::check_url_allowed(url);
  if (!allowed) return std::unexpected(core::error_string(kUnavailable, std::move(allowed.error())));
  core::HttpRequest request;
  // The request uses the text the policy returned, not the caller's `url`, so what was checked is
  // what is fetched.
  request.url = allowed->text;
  request.headers.push_back({"Accept", std::string(accept)});
  auto answer = capes::read_answer_limited(core::http_client(), request, limit);
  if (!answer) {
    // The same failure under the community's key, its detail kept.
    return std::unexpected(core::CommandError{std::string(kUnavailable), std::move(answer.error().detail)});
  }
  WebAnswer web;
  web.status = answer->status;
  // A header that fails the test leaves contentType empty; the answer itself still succeeds.
  if (is_header_text(answer->contentType)) web.contentType = std::move(answer->contentType);
  web.body = std::move(answer->body);
  return web;
}

core::Result<nlohmann::json> web_get_json(std::string_view url) {
  auto answer = web_get(url, "application/json", kWebJsonLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The status is judged before parsing, since an error's body belongs to community_error and need
  // not be an object.
  if (!answer->ok()) return std::unexpected(community_error(answer->status, answer->body));
  auto parsed = core::parse_json(answer->body);
  // A list or a bare number is valid JSON but is refused here, so callers can look up keys at
  // once.
  if (!parsed || !parsed->is_object()) return std::unexpected(core::error_text(kUnavailable, "unreadable answer"));
  return std::move(*parsed);
}

core::Result<void> check_success(std::uint16_t status) {
  if (core::is_success_status(status)) return {};
  return std::unexpected(core::error_string(kUnavailable, "HTTP " + std::to_string(status)));
}

std::string data_url(std::string_view media_type, std::string_view bytes) {
  return "data:" + std::string(media_type) + ";base64," + core::base64_encode(bytes);
}

bool is_web_id(std::string_view text) {
  // The length is checked in bytes, and the empty text needs its own test because all_of is true
  // for an empty range.
  if (text.empty() || text.size() > 64) return false;
  return std::ranges::all_of(text, [](unsigned char c) { return core::is_ascii_alnum(c) || c == '-'; });
}

core::Result<std::string> check_web_id(std::string_view text) {
  if (!is_web_id(text)) return std::unexpected(core::error_key("community.failed"));
  return std::string(text);
}

std::string_view media_type(std::string_view content_type) {
  // Without a ";" find gives npos, and substr then keeps the whole text. " image/png ; q=1" is cut
  // to " image/png " and trimmed to "image/png". The result is a view into the argument, so it
  // must not outlive that text.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!type.empty() && blank(type.front())) type.remove_prefix(1);
  while (!type.empty() && blank(type.back())) type.remove_suffix(1);
  return type;
}

// The match is exact and case-sensitive: "en_US" gives nothing.
std::optional<std::string_view> announcement_lang(std::string_view language) {
  if (language == "zh_tw") return "zh-TW";
  if (language == "en_us") return "en";
  if (language == "ja_jp") return "ja";
  return std::nullopt;
}

}  // namespace tesk::community
