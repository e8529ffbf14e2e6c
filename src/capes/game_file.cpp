/*
 * Reads and rewrites the properties file that holds each player's selected cape. Text is split
 * into logical lines, which keep both their raw bytes and their joined text: parsing uses the
 * joined text, while editing copies the raw bytes of the lines it keeps. write_cape_selection runs
 * the read, edit and atomic write under one file lock. Two further functions translate between
 * page keys and file values, and work on strings alone.
 */
#include "capes/game_file.h"

#include <algorithm>
#include <vector>

#include "capes/official.h"
#include "core/text.h"

namespace tesk::capes {
namespace {

namespace fs = std::filesystem;

std::u32string scalars_of(std::string_view text) {
  // Decoding first lets the parser index by character, so a step of one cannot land inside a
  // multi-byte sequence.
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
  // The caller passes at most four digits, so the value stays within 0xFFFF and cannot overflow.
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
  // `at` must not be past the end, or the subtraction would wrap. Near the end fewer than four
  // characters are taken, and `at` moves over them even when they are not hex, so a malformed
  // escape is swallowed whole.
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
          // The second escape is read through a copy of the position. If it is no low surrogate,
          // `at` stays before it, so the lone high one is dropped and the next escape is still
          // read on its own.
          std::size_t next = at + 2;
          const auto low = read_u_escape(line, next);
          if (low && is_low_surrogate(*low)) {
            at = next;
            // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            out += static_cast<char32_t>(0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00));
          }
        }
        return;
      }
      // A surrogate without its partner is no character and has no UTF-8 form, so it adds nothing.
      if (is_low_surrogate(*value) || *value > 0x10FFFF) return;
      out += static_cast<char32_t>(*value);
      return;
    }
    default:
      // Other escapes lose just the backslash: "\:" gives ":" and "\\" gives one backslash.
      out += c;
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) core::append_utf8(out, c);
  return out;
}

// Java's white space between a continuation and the text it continues.
bool is_properties_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view skip_properties_blanks(std::string_view text) {
  while (!text.empty() && is_properties_blank(text.front())) text.remove_prefix(1);
  return text;
}

// A line that ends in an odd number of backslashes continues on the next one.
bool continues(std::string_view content) {
  // Backslashes pair up from the left as escapes, so two at the end are one literal backslash and
  // the line stops there; with three, the last is left over and continues it.
  std::size_t backslashes = 0;
  while (backslashes < content.size() && content[content.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The physical line at `at`, without its end ("\r\n", "\n" or "\r"); `at`
// moves past the end.
std::string_view physical_line(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  // Without a line end the search gives npos, which min turns into the text's size. With `at`
  // inside the text the position always advances, which is what ends the loop in logical_lines.
  const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
  at = end;
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return text.substr(start, end - start);
}

// One property (or comment, or blank line) of the file: the bytes it takes,
// ends included, and its text with continuations joined, as the game reads it.
struct LogicalLine {
  // A view into the text given to logical_lines, which must outlive it.
  std::string_view raw;
  std::string joined;
  bool open = false;  // the file ends while the line still continues
};

std::vector<LogicalLine> logical_lines(std::string_view text) {
  std::vector<LogicalLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    LogicalLine line;
    const std::size_t start = at;
    std::string_view part = physical_line(text, at);
    const std::string_view lead = skip_properties_blanks(part);
    // Comments and blank lines never continue.
    const bool property = !lead.empty() && lead.front() != '#' && lead.front() != '!';
    // "a=1\" followed by "  2" becomes "a=12": the backslash and the leading blanks go. Only the
    // first physical line is tested for a comment, so a continuation starting with "#" is still
    // part of the value.
    for (bool more = property && continues(part); more; more = continues(part)) {
      line.joined.append(part.substr(0, part.size() - 1));
      // Reached both when the backslash is the last byte and when just its line end follows.
      // Clearing `part` keeps the append after the loop from adding this piece twice.
      if (at == text.size()) {
        line.open = true;
        part = {};
        break;
      }
      part = skip_properties_blanks(physical_line(text, at));
    }
    line.joined.append(part);
    line.raw = text.substr(start, at - start);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool is_players_line(std::string_view selected_key, std::string_view local_key, const LogicalLine& line) {
  // Comparing the parsed key also catches lines written with leading blanks, escapes or another
  // separator.
  const auto property = parse_properties_line(line.joined);
  return property && (property->first == selected_key || property->first == local_key);
}

void append_unicode_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

}  // namespace

fs::path cape_selections_path(const fs::path& root) { return root / "game" / "tesk" / "cape-selections.properties"; }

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
    // The resolver consumes the character after the backslash, so an escaped colon, equals sign or
    // space joins the key instead of ending it.
    if (c == U'\\')
      unescape_properties(line, at, key);
    else
      key += c;
  }
  // White space may itself be the separator, or surround one: "k v", "k=v" and "k = v" all give
  // "v". Just one separator is skipped, so "k==v" gives "=v". Blanks after the value are kept.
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

std::vector<std::pair<std::string, std::string>> parse_properties(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> properties;
  for (const LogicalLine& line : logical_lines(text)) {
    if (auto property = parse_properties_line(line.joined)) properties.push_back(std::move(*property));
  }
  return properties;
}

std::optional<std::string> read_cape_selection(const fs::path& root, std::string_view uuid) {
  const auto bytes = core::read_file(cape_selections_path(root));
  if (!bytes) return std::nullopt;
  const std::string wanted = std::string(uuid) + ".selected";
  for (auto& [key, value] : parse_properties(*bytes)) {
    if (key == wanted) return std::move(value);
  }
  return std::nullopt;
}

std::string escape_properties_value(std::string_view value) {
  std::string out;
  // The output is plain ASCII with line ends escaped and backslashes doubled, so a value can
  // neither break its line nor continue onto the next.
  for (const char32_t c : scalars_of(value)) {
    if (c == U'!' || c == U'#' || c == U':' || c == U'=' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      if (c > 0xFFFF) {
        // U+1F600 leaves the offset 0xF600: its upper bits 0x3D give D83D and its lower ten bits
        // 0x200 give DE00, the pair that unescape_properties joins again.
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

std::string edit_cape_selections(std::string_view text, std::string_view uuid, std::string_view value) {
  const std::string selected_key = std::string(uuid) + ".selected";
  const std::string local_key = std::string(uuid) + ".local.selected";
  std::string out;
  bool last_open = false;
  for (const LogicalLine& line : logical_lines(text)) {
    // All matching lines go, duplicates too. read_cape_selection takes the first match, so an
    // older line left in place would win over the one appended below.
    if (is_players_line(selected_key, local_key, line)) continue;
    out += line.raw;
    last_open = line.open;
  }
  // Without this, a last line lacking its end would run together with the new property.
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
  // A blank line ends a value the file left continuing, which would take ours
  // in; after a carriage return, a lone line feed would only complete its end.
  if (last_open) out += out.ends_with('\r') ? "\r\n" : "\n";
  out += selected_key;
  out += '=';
  out += escape_properties_value(value);
  out += '\n';
  return out;
}

core::IoResult write_cape_selection(core::FileLocks& locks, const fs::path& root, std::string_view uuid,
                                    std::string_view value) {
  // The lock has to be held from before the read until after the write; otherwise a line written
  // in between would be lost. With no bytes to read, the edit starts from empty text and yields a
  // single line.
  const auto held = locks.hold(cape_selections_path(root));
  const auto bytes = core::read_file(cape_selections_path(root));
  const std::string text = edit_cape_selections(bytes ? std::string_view(*bytes) : std::string_view(), uuid, value);
  return core::write_atomic(cape_selections_path(root), text);
}

std::string selection_value(std::string_view key) {
  // "official:x" becomes "owned-official:x" and "custom:x" becomes "library:x", while "follow"
  // becomes plain "official". Other keys, such as "none" or "builtin:x", pass unchanged.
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
  // "none" and built-in values hold even when no official capes are known. An owned cape needs
  // them, and gives "none" otherwise. Remaining values, an absent one included, show the active
  // official cape, or "follow" if none is active.
  if (value && *value == "none") return "none";
  if (value && value->starts_with("builtin:")) return *value;
  constexpr std::string_view kOwned = "owned-official:";
  if (value && value->starts_with(kOwned) && official != nullptr) return "official:" + value->substr(kOwned.size());
  if (official == nullptr) return "none";
  if (!official->activeCapeId) return "follow";
  return "official:" + *official->activeCapeId;
}

}  // namespace tesk::capes
