/*
 * Turns an address as typed into text that can be stored, and splits such text into host and port.
 * check_server_address trims and scans the text, then runs parse_host_port just to see that it
 * splits; the caller gets the cleaned text back and splits it again when it needs the parts. A
 * leading "[" decides which of two parsers does the split. The IP tests stand apart from this and
 * take a bare host.
 */
#include <array>
#include <cstddef>

#include "content/servers/servers.h"
#include "core/ascii.h"
#include "core/text.h"

namespace tesk::content::servers {
namespace {

constexpr std::size_t kMaxAddressBytes = 255;
constexpr std::array<char32_t, 5> kRefusedCharacters = {U'/', U'\\', U'@', U'?', U'#'};

// The embeddings, overrides and isolates of bidirectional text: an address
// that holds one can show as another address than the one it is.
bool is_bidi_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool is_refused_character(char32_t c) {
  if (core::is_unicode_whitespace(c) || core::is_control(c) || is_bidi_control(c)) return true;
  for (const char32_t refused : kRefusedCharacters)
    if (c == refused) return true;
  return false;
}

// Unsigned decimal with at most one leading "+", at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  // One sign goes, so "+25565" reads as 25565 while "++1" stops at the second "+", which is no
  // digit.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!core::is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit: the value before a step is at most 65535, so a step reaches at
    // most 655359 and cannot overflow, however long the text is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<HostPort> parse_bracketed(std::string_view text) {
  const auto close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // The text starts with "[" here. For "[::1]:25565" close is 4, so the host is the three bytes
  // "::1" and the rest is ":25565".
  HostPort out{std::string(text.substr(1, close - 1)), std::nullopt};
  const std::string_view rest = text.substr(close + 1);
  if (rest.empty()) return out;
  if (!rest.starts_with(':') || rest.size() == 1) return std::nullopt;
  out.port = parse_port(rest.substr(1));
  if (!out.port) return std::nullopt;
  return out;
}

std::optional<HostPort> parse_plain(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return HostPort{std::string(text), std::nullopt};
  const std::string_view host = text.substr(0, colon);
  // "::1" splits at its last colon into ":" and "1"; the colon left in the host shows that the
  // text is all host.
  if (host.find(':') != std::string_view::npos) return HostPort{std::string(text), std::nullopt};
  const auto port = parse_port(text.substr(colon + 1));
  if (!port || *port == 0) return std::nullopt;
  return HostPort{std::string(host), port};
}

// Four decimal numbers 0-255 of one to three digits, no leading zero.
bool is_ipv4_text(std::string_view text) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && core::is_ascii_digit(text[digits])) {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      if (++digits > 3) return false;
    }
    // No digits covers an empty text, "1..2" and a dot at the end. "0" passes and "01" does not.
    if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) return false;
    ++parts;
    text.remove_prefix(digits);
    if (text.empty()) return parts == 4;
    if (text[0] != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}

// RFC 4291 text: eight groups of one to four hex digits, "::" once for a run
// of zero groups, the last two groups optionally written as IPv4.
bool is_ipv6_text(std::string_view text) {
  int groups = 0;
  bool shortened = false;
  // Each round of the loop below starts at a group's digits, so a "::" at the front has to go
  // first; a single ":" there fails as a group without digits.
  if (text.starts_with("::")) {
    shortened = true;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    std::size_t digits = 0;
    while (digits < text.size() && core::is_hex_digit(text[digits])) ++digits;
    if (digits < text.size() && text[digits] == '.') {
      // An IPv4 tail ends the address and counts as two groups.
      if (!is_ipv4_text(text)) return false;
      groups += 2;
      break;
    }
    if (digits == 0 || digits > 4) return false;
    ++groups;
    text.remove_prefix(digits);
    if (text.empty()) break;
    if (text[0] != ':') return false;
    if (text.starts_with("::")) {
      if (shortened) return false;
      shortened = true;
      text.remove_prefix(2);
    } else {
      text.remove_prefix(1);
      if (text.empty()) return false;  // a lone ":" at the end
    }
  }
  // "::" has to stand for at least one group, so at most seven may be written beside it; "::"
  // alone has none and passes.
  return shortened ? groups <= 7 : groups == 8;
}

}  // namespace

core::Result<std::string> check_server_address(std::string_view address) {
  // White space goes before the dots: "host. " becomes "host", but "host ." keeps its inner space
  // and is refused by the scan below.
  std::string_view cleaned = core::trim_unicode_whitespace(address);
  while (cleaned.ends_with('.')) cleaned.remove_suffix(1);
  if (cleaned.empty() || cleaned.size() > kMaxAddressBytes) return std::unexpected(core::error_key(kBadServerAddress));
  for (std::size_t offset = 0; offset < cleaned.size();) {
    // Read by code point, not by byte, since the bidi controls and some white space take several
    // bytes in UTF-8.
    const auto scalar = core::next_utf8_scalar(cleaned, offset);
    if (is_refused_character(scalar.value)) return std::unexpected(core::error_key(kBadServerAddress));
    offset += scalar.length;
  }
  if (!parse_host_port(cleaned)) return std::unexpected(core::error_key(kBadServerAddress));
  return std::string(cleaned);
}

std::optional<HostPort> parse_host_port(std::string_view address) {
  return address.starts_with('[') ? parse_bracketed(address) : parse_plain(address);
}

bool is_ip_address_text(std::string_view host) { return is_ipv4_text(host) || is_ipv6_text(host); }

}  // namespace tesk::content::servers
