#include "capes/game_file.h"

#include <vector>

#include "capes/official.h"
#include "core/text.h"

namespace tesk::capes {
namespace {

namespace fs = std::filesystem;

std::u32string scalars_of(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const core::Utf8Scalar next = core::next_utf8_scalar(text, at);
    out += next.value;
    at += next.length;
  }
  return out;
}

bool is_space(char32_t c) { return core::is_unicode_whitespace(c); }

std::optional<std::uint32_t> hex_value(std::u32string_view digits) {
  // Up to four characters, an optional leading "+" among them.
  if (!digits.empty() && digits.front() == U'+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char32_t c : digits) {
    std::uint32_t digit = 0;
    if (c >= U'0' && c <= U'9')
      digit = c - U'0';
    else if (c >= U'a' && c <= U'f')
      digit = c - U'a' + 10;
    else if (c >= U'A' && c <= U'F')
      digit = c - U'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads the four characters of a "\u" escape at `at` (just after the "u").
std::optional<std::uint32_t> read_u_escape(std::u32string_view line, std::size_t& at) {
  const std::size_t taken = std::min<std::size_t>(4, line.size() - at);
  const auto value = hex_value(line.substr(at, taken));
  at += taken;
  return value;
}

// Resolves the escape after a backslash at line[at - 1]; `at` moves past it.
void unescape_properties(std::u32string_view line, std::size_t& at, std::u32string& out) {
  if (at >= line.size()) return;  // a backslash at the very end adds nothing
  const char32_t c = line[at++];
  switch (c) {
    case U'f':
      out += U'\f';
      return;
    case U'n':
      out += U'\n';
      return;
    case U'r':
      out += U'\r';
      return;
    case U't':
      out += U'\t';
      return;
    case U'u': {
      const auto value = read_u_escape(line, at);
      if (!value) return;
      if (is_high_surrogate(*value)) {
        // Characters beyond U+FFFF arrive as a UTF-16 pair of escapes.
        if (at + 1 < line.size() && line[at] == U'\\' && line[at + 1] == U'u') {
          std::size_t next = at + 2;
          const auto low = read_u_escape(line, next);
          if (low && is_low_surrogate(*low)) {
            at = next;
            out += static_cast<char32_t>(0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00));
          }
        }
        return;
      }
      if (is_low_surrogate(*value) || *value > 0x10FFFF) return;
      out += static_cast<char32_t>(*value);
      return;
    }
    default:
      out += c;
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) core::append_utf8(out, c);
  return out;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

bool keep_selection_line(std::string_view selected_key, std::string_view local_key, std::string_view line) {
  const auto property = parse_properties_line(line);
  return !property || (property->first != selected_key && property->first != local_key);
}

void append_unicode_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

}  // namespace

fs::path cape_selections_path(const fs::path& root) { return root / "game" / "tesk" / "cape-selections.properties"; }

std::string read_cape_selections_file(const fs::path& root) {
  auto bytes = core::read_file(cape_selections_path(root));
  if (!bytes) return {};
  return core::utf8_lossy(*bytes);
}

std::optional<std::pair<std::string, std::string>> parse_properties_line(std::string_view text) {
  const std::u32string line = scalars_of(text);
  std::size_t at = 0;
  while (at < line.size() && is_space(line[at])) ++at;
  if (at == line.size() || line[at] == U'#' || line[at] == U'!') return std::nullopt;

  std::u32string key;
  bool ended_at_space = false;
  bool ended_at_separator = false;
  while (at < line.size()) {
    const char32_t c = line[at];
    if (is_space(c)) {
      ended_at_space = true;
      break;
    }
    if (c == U':' || c == U'=') {
      ended_at_separator = true;
      break;
    }
    ++at;
    if (c == U'\\')
      unescape_properties(line, at, key);
    else
      key += c;
  }
  if (ended_at_space) {
    while (at < line.size() && is_space(line[at])) ++at;
    if (at < line.size() && (line[at] == U'=' || line[at] == U':')) ++at;
  } else if (ended_at_separator) {
    ++at;
  }
  while (at < line.size() && is_space(line[at])) ++at;

  std::u32string value;
  while (at < line.size()) {
    const char32_t c = line[at++];
    if (c == U'\\')
      unescape_properties(line, at, value);
    else
      value += c;
  }
  return std::pair{to_utf8(key), to_utf8(value)};
}

std::optional<std::string> read_cape_selection(const fs::path& root, std::string_view uuid) {
  const std::string wanted = std::string(uuid) + ".selected";
  for (const std::string& line : split_lines(read_cape_selections_file(root))) {
    auto property = parse_properties_line(line);
    if (property && property->first == wanted) return std::move(property->second);
  }
  return std::nullopt;
}

std::string escape_properties_value(std::string_view value) {
  std::string out;
  for (const char32_t c : scalars_of(value)) {
    if (c == U'!' || c == U'#' || c == U':' || c == U'=' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      if (c > 0xFFFF) {
        const std::uint32_t offset = c - 0x10000;
        append_unicode_escape(out, 0xD800 + (offset >> 10));
        append_unicode_escape(out, 0xDC00 + (offset & 0x3FF));
      } else {
        append_unicode_escape(out, c);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

core::IoResult write_cape_selection(core::FileLocks& locks, const fs::path& root, std::string_view uuid,
                                    std::string_view value) {
  const auto held = locks.hold(cape_selections_path(root));
  const std::string selected_key = std::string(uuid) + ".selected";
  const std::string local_key = std::string(uuid) + ".local.selected";
  std::string text;
  for (const std::string& line : split_lines(read_cape_selections_file(root))) {
    if (!keep_selection_line(selected_key, local_key, line)) continue;
    text += line;
    text += '\n';
  }
  text += selected_key;
  text += '=';
  text += escape_properties_value(value);
  text += '\n';
  return core::write_atomic(cape_selections_path(root), text);
}

std::string selection_value(std::string_view key) {
  const std::size_t colon = key.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view kind = key.substr(0, colon);
    const std::string_view rest = key.substr(colon + 1);
    if (kind == "official") return "owned-official:" + std::string(rest);
    if (kind == "custom") return "library:" + std::string(rest);
  } else if (key == "follow") {
    return "official";
  }
  return std::string(key);
}

std::string worn_key_from_selection(const std::optional<std::string>& value, const OfficialCapes* official) {
  if (value && *value == "none") return "none";
  if (value && value->starts_with("builtin:")) return *value;
  constexpr std::string_view kOwned = "owned-official:";
  if (value && value->starts_with(kOwned) && official != nullptr) return "official:" + value->substr(kOwned.size());
  if (official == nullptr) return "none";
  if (!official->activeCapeId) return "follow";
  return "official:" + *official->activeCapeId;
}

}  // namespace tesk::capes
