/*
 * Refuses unsuitable text before nlohmann sees it: first a NUL byte, then nesting past the cap,
 * and only then does the parser run. The depth scan comes before parsing, so an over-deep DOM is
 * never built.
 */
#include "core/json_body.h"

namespace tesk::core {

std::string json_too_deep_text() { return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

bool json_holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string json_nul_text() { return "a NUL byte in the JSON text"; }

bool json_depth_within(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;  // the escaped character, a quote among them
      else if (c == '"')
        in_string = false;
      // Brackets inside a string never reach the count, so the text "[[[" in quotes leaves depth
      // at 0.
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // The 512th open bracket still passes; the 513th ends the scan at once.
        if (++depth > kMaxJsonDepth) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;  // unbalanced text is the parser's to refuse
        break;
      default:
        break;
    }
  }
  return true;
}

std::expected<nlohmann::json, std::string> parse_json(std::string_view text) {
  if (json_holds_nul(text)) return std::unexpected(json_nul_text());
  if (!json_depth_within(text)) return std::unexpected(json_too_deep_text());
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

nlohmann::json parse_json_body(std::string_view bytes) {
  auto value = parse_json(bytes);
  // The JSON text null gives this same result, so a caller that must tell it from a refusal needs
  // parse_json.
  if (!value) return nullptr;
  return std::move(*value);
}

}  // namespace tesk::core
