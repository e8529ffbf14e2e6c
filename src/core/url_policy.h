#pragma once
// Which URLs the launcher may contact: HTTPS anywhere, plain HTTP only to this
// machine, never credentials or a fragment.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesk::core {

struct ParsedUrl {
  std::string text;    // the normalised URL
  std::string scheme;  // lower case
  std::string user;
  std::optional<std::string> password;
  std::string host;                     // IPv6 in square brackets
  std::optional<std::uint16_t> port{};  // only when the URL names one
  std::string target;                   // path, and "?" and the query when there is one
  std::optional<std::string> fragment;

  [[nodiscard]] bool operator==(const ParsedUrl&) const = default;
};

// Nothing when the text is no absolute URL.
[[nodiscard]] std::optional<ParsedUrl> parse_url(std::string_view text);
// A redirect target (absolute or relative) resolved against the current URL.
[[nodiscard]] std::optional<ParsedUrl> resolve_url(const ParsedUrl& base, std::string_view reference);

[[nodiscard]] bool is_url_allowed(const ParsedUrl& url);
// The parsed URL, or "Invalid URL: <text>" / "URL is not allowed: <text>".
[[nodiscard]] std::expected<ParsedUrl, std::string> check_url_allowed(std::string_view text);

// Given the URLs visited so far (the first one included) and the next one:
// nothing to follow it, or the reason to refuse.
[[nodiscard]] std::optional<std::string> redirect_policy(std::span<const ParsedUrl> visited, const ParsedUrl& next);

}  // namespace tesk::core
