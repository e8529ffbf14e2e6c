#pragma once
// The text forms of the pack files: pack.mcmeta's JSON (with a nesting cap, so
// a downloaded pack cannot exhaust the stack of what walks it), descriptions
// as legacy formatted text, and the lines and pack arrays of options.txt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesk::content::packs {

// Deeper arrays and objects than this make a text "not JSON".
inline constexpr std::size_t kMaxJsonNesting = 128;

// One JSON value with only white space around it, nested at most
// kMaxJsonNesting deep; nothing otherwise.
[[nodiscard]] std::optional<nlohmann::json> parse_pack_json(std::string_view text);

// A JSON text component as "§"-coded text: strings, numbers and booleans as
// text, arrays concatenated, objects as colour code + "text" + "extra".
[[nodiscard]] std::string flatten_text_component(const nlohmann::json& value);

struct TextLines {
  std::vector<std::string_view> lines;
  bool crlf = false;  // whether the text ends its lines with CR LF
};
// Lines split at LF, each without one trailing CR; no empty last line.
[[nodiscard]] TextLines split_text_lines(std::string_view bytes);

// A compact JSON array of the names, pure ASCII: everything above U+007F as
// \uXXXX escapes of its UTF-16 code units.
[[nodiscard]] std::string pack_list_json(const std::vector<std::string>& names);

}  // namespace tesk::content::packs
