/*
 * Turns pack metadata and option text into plain values and back. JSON passes a bracket count
 * before the real parser sees it, which also bounds the recursion of the flattening step when it
 * is given a parsed value. Line splitting returns views into the caller's bytes, so those must
 * outlive the result. The list writer goes the other way, from names to an ASCII-only array.
 */
#include "content/packs/pack_text.h"

#include <array>
#include <cstdio>

#include "core/text.h"

namespace tesk::content::packs {
namespace {

// Bracket depth outside strings; a cheap pass before the parser builds anything.
bool nesting_within(std::string_view text, std::size_t cap) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      // Skips the escaped character, so that \" does not end the string and brackets inside
      // strings stay uncounted.
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a cap of 2, "[[" passes and the third "[" fails.
      if (++depth > cap) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closing brackets are left for the parser to reject; the depth > 0 test keeps the
      // unsigned count from wrapping.
      --depth;
    }
  }
  return true;
}

// The order matters: a name's index is its hexadecimal formatting digit.
constexpr std::array<std::string_view, 16> kColourNames = {
    "black",     "dark_blue", "dark_green", "dark_aqua", "dark_red", "dark_purple",  "gold",   "gray",
    "dark_gray", "blue",      "green",      "aqua",      "red",      "light_purple", "yellow", "white",
};

// Appends depth first, in document order. For {"color":"red","text":"Hi"}, red has index 12, so
// the output is the section sign, "c" and "Hi". An unknown colour adds no code, and a "text" that
// is not a string is ignored.
void flatten_into(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::string:
      out += value.get_ref<const std::string&>();
      return;
    case nlohmann::json::value_t::array:
      for (const auto& element : value) flatten_into(out, element);
      return;
    case nlohmann::json::value_t::object: {
      if (const auto colour = value.find("color"); colour != value.end() && colour->is_string()) {
        for (std::size_t code = 0; code < kColourNames.size(); ++code) {
          if (colour->get_ref<const std::string&>() == kColourNames[code]) {
            out += "\xC2\xA7";
            out += "0123456789abcdef"[code];
            break;
          }
        }
      }
      if (const auto text = value.find("text"); text != value.end() && text->is_string())
        out += text->get_ref<const std::string&>();
      if (const auto extra = value.find("extra"); extra != value.end() && extra->is_array()) flatten_into(out, *extra);
      return;
    }
    default:
      out += value.dump();  // numbers in their JSON text
      return;
  }
}

void append_unit_escape(std::string& out, unsigned unit) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u%04x", unit);
  out += escape;
}

}  // namespace

std::optional<nlohmann::json> parse_pack_json(std::string_view text) {
  if (!nesting_within(text, kMaxJsonNesting)) return std::nullopt;
  // The last argument turns exceptions off, so bad input yields a discarded value instead of a
  // throw.
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string flatten_text_component(const nlohmann::json& value) {
  std::string out;
  flatten_into(out, value);
  return out;
}

TextLines split_text_lines(std::string_view bytes) {
  TextLines split;
  // Empty text counts as CR LF; otherwise a single CR LF anywhere is enough.
  split.crlf = bytes.empty() || bytes.find("\r\n") != std::string_view::npos;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A final LF already ends the loop, so this drops just a last piece that was a lone CR. Empty
    // lines in the middle are kept.
    if (!(last && line.empty())) split.lines.push_back(line);
    start = end + 1;
  }
  return split;
}

std::string pack_list_json(const std::vector<std::string>& names) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  const std::string plain = nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(plain.size());
  for (std::size_t at = 0; at < plain.size();) {
    const auto scalar = core::next_utf8_scalar(plain, at);
    at += scalar.length;
    if (scalar.value < 0x80) {
      out += static_cast<char>(scalar.value);
    } else if (scalar.value > 0xFFFF) {
      // Beyond U+FFFF a character needs two UTF-16 units: U+1F600 gives offset 0xF600, whose upper
      // bits 0x3D make d83d and whose lower ten bits 0x200 make de00.
      const char32_t offset = scalar.value - 0x10000;
      append_unit_escape(out, 0xD800 + (offset >> 10));
      append_unit_escape(out, 0xDC00 + (offset & 0x3FF));
    } else {
      append_unit_escape(out, scalar.value);
    }
  }
  return out;
}

}  // namespace tesk::content::packs
