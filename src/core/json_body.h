#pragma once
// Reading JSON from outside: web-service answers, call bodies, small stored
// files. Nesting is capped so that no input can run the recursive parts of
// nlohmann's DOM (copies, comparisons, dumps) off the end of a thread's stack.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tesk::core {

// Arrays and objects deeper than this make the text invalid JSON.
inline constexpr std::size_t kMaxJsonDepth = 512;
// The text of that refusal, as the readers report it.
[[nodiscard]] std::string json_too_deep_text();

// A raw NUL byte is never JSON, yet the parser takes it for the end of the
// text and would let whatever follows it pass: both readers refuse it first.
[[nodiscard]] bool json_holds_nul(std::string_view text);
[[nodiscard]] std::string json_nul_text();

// Whether no array or object in the text opens more than kMaxJsonDepth deep;
// strings are skipped. Says nothing else about the text being JSON.
[[nodiscard]] bool json_depth_within(std::string_view text);

// One JSON value, or the parser's error text (with its exception tag).
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json(std::string_view text);

// The answer bytes as JSON, or JSON null when they are not JSON at all.
[[nodiscard]] nlohmann::json parse_json_body(std::string_view bytes);

}  // namespace tesk::core
