#pragma once
// Plain GETs of the maker's web API (no credentials): the base URL, the
// limited read with its content type, the JSON read, the identifier check
// and the announcements' language code.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/http_status.h"

namespace tesk::community {

struct WebAnswer {
  std::uint16_t status = 0;
  // The "content-type" header when every byte is visible ASCII or a tab; else empty.
  std::string contentType;
  std::string body;  // at most the limit

  [[nodiscard]] bool ok() const { return core::is_success_status(status); }

  friend bool operator==(const WebAnswer&, const WebAnswer&) = default;
};

// The web API's own limit for JSON answers.
inline constexpr std::size_t kWebJsonLimit = 2097152;

// TESK_WEB_API_URL (trimmed) or the built-in base, without trailing "/".
[[nodiscard]] std::string web_api_base();

// Through the URL policy and the shared client with "Accept: <accept>"; the
// status is the caller's to judge. Failures are "community.unavailable":
// the policy's text, the transport error, a broken body, or "answer over its
// limit" past `limit` bytes.
[[nodiscard]] core::Result<WebAnswer> web_get(std::string_view url, std::string_view accept, std::size_t limit);

// web_get as "application/json" under 2 MiB: a 2xx answer must be a JSON
// object ("community.unavailable", "unreadable answer"); other statuses go
// through community_error.
[[nodiscard]] core::Result<nlohmann::json> web_get_json(std::string_view url);

// 1 to 64 bytes of ASCII letters, digits and "-"; "community.failed" otherwise.
[[nodiscard]] core::Result<std::string> check_web_id(std::string_view text);
[[nodiscard]] bool is_web_id(std::string_view text);

// "community.unavailable" with "HTTP <status>" outside 200 to 299; the body is not read.
[[nodiscard]] core::Result<void> check_success(std::uint16_t status);
// "data:<media type>;base64," and the standard base64 of the bytes.
[[nodiscard]] std::string data_url(std::string_view media_type, std::string_view bytes);

// The media type of a content type: up to its first ";", blanks trimmed.
[[nodiscard]] std::string_view media_type(std::string_view content_type);

// "zh_tw" "zh-TW", "en_us" "en", "ja_jp" "ja"; nothing for every other value.
[[nodiscard]] std::optional<std::string_view> announcement_lang(std::string_view language);

}  // namespace tesk::community
