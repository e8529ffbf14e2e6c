#include "core/url_policy.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace tesk::core {
namespace {

struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> get_part(CURLU* handle, CURLUPart part) {
  char* out = nullptr;
  if (curl_url_get(handle, part, &out, 0) != CURLUE_OK || out == nullptr) {
    return std::nullopt;
  }
  std::string value(out);
  curl_free(out);
  return value;
}

// The URL Standard ignores surrounding C0 controls and spaces and drops tabs
// and newlines anywhere; curl would refuse them instead.
std::string clean_input(std::string_view text) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(text.size());
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  return cleaned;
}

// curl forgets a fragment that is empty, but "x#" still has one; every "#"
// starts the fragment, so the first one in the text is it.
std::optional<std::string> fragment_of(std::string_view text) {
  const auto hash = text.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(hash + 1));
}

std::optional<ParsedUrl> read_parts(CURLU* handle, std::optional<std::string> fragment) {
  ParsedUrl url;
  url.scheme = get_part(handle, CURLUPART_SCHEME).value_or("");
  url.user = get_part(handle, CURLUPART_USER).value_or("");
  url.password = get_part(handle, CURLUPART_PASSWORD);
  // An empty password is no password, as the URL Standard has it.
  if (url.password && url.password->empty()) url.password.reset();
  if (url.user.empty() && !url.password) {
    // Drop a bare "@" or ":@" so that the URL sent carries no credentials at all.
    curl_url_set(handle, CURLUPART_USER, nullptr, 0);
    curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0);
  }
  url.host = get_part(handle, CURLUPART_HOST).value_or("");
  if (auto port = get_part(handle, CURLUPART_PORT)) {
    const unsigned long number = std::strtoul(port->c_str(), nullptr, 10);
    if (number > 0 && number <= 65535) url.port = static_cast<std::uint16_t>(number);
  }
  url.target = get_part(handle, CURLUPART_PATH).value_or("/");
  if (auto query = get_part(handle, CURLUPART_QUERY)) url.target += "?" + *query;
  url.fragment = std::move(fragment);
  auto text = get_part(handle, CURLUPART_URL);
  if (!text || url.scheme.empty()) return std::nullopt;
  url.text = std::move(*text);
  return url;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  const std::string cleaned = clean_input(text);
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  // No CURLU_GUESS_SCHEME: text without a scheme is no URL.
  if (curl_url_set(handle.get(), CURLUPART_URL, cleaned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return read_parts(handle.get(), fragment_of(cleaned));
}

std::optional<ParsedUrl> resolve_url(const ParsedUrl& base, std::string_view reference) {
  const std::string cleaned = clean_input(reference);
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  if (curl_url_set(handle.get(), CURLUPART_URL, base.text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  // Setting a URL on a handle that holds one resolves it as a reference.
  if (curl_url_set(handle.get(), CURLUPART_URL, cleaned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  return read_parts(handle.get(), fragment_of(cleaned));
}

bool is_url_allowed(const ParsedUrl& url) {
  if (!url.user.empty() || url.password || url.fragment) return false;
  if (url.scheme == "https") return true;
  return url.scheme == "http" && (url.host == "127.0.0.1" || url.host == "::1" || url.host == "[::1]");
}

std::expected<ParsedUrl, std::string> check_url_allowed(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::unexpected("Invalid URL: " + std::string(text));
  if (!is_url_allowed(*url)) return std::unexpected("URL is not allowed: " + std::string(text));
  return std::move(*url);
}

std::optional<std::string> redirect_policy(std::span<const ParsedUrl> visited, const ParsedUrl& next) {
  if (visited.size() >= 5) return "too many redirects";
  if (!visited.empty() && visited.back().scheme == "https" && next.scheme != "https") {
    return "redirect is not allowed";
  }
  if (!is_url_allowed(next)) return "redirect is not allowed";
  return std::nullopt;
}

}  // namespace tesk::core
