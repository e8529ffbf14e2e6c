// The masking of secrets in log lines. PCRE2 in 8-bit mode without UTF or UCP
// gives the ASCII meaning of (?i), \b and \s that the masks are written for.
#include "game/launch/redact.h"

#include <array>

#include "game/fixed_patterns.h"

namespace tesk::game {

namespace {

struct Mask {
  const FixedPattern* pattern;
  std::string_view replacement;
};

enum MaskIndex : std::size_t { kKeyValue, kOption, kBearer, kMaskCount };

const std::array<Mask, kMaskCount>& masks() {
  static const std::array<Mask, kMaskCount> compiled = {
      Mask{
          compile_fixed_pattern(
              R"re((?i)\b(accessToken|refreshToken|sessionToken|clientToken|session|token)(\s*[:=]\s*)([^\s,;\]})]+))re"),
          "${1}${2}***"},
      Mask{
          compile_fixed_pattern(R"re((?i)(--(?:accessToken|refreshToken|sessionToken|clientToken)\s+)("[^"]+"|\S+))re"),
          "${1}***"},
      Mask{compile_fixed_pattern(R"re((?i)\b(Bearer\s+)([A-Za-z0-9._~+\-/=]+))re"), "${1}***"},
  };
  return compiled;
}

using MaskSet = std::array<bool, kMaskCount>;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// \s of the masks: tab, line feed, vertical tab, form feed, carriage return, space.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the lower-case ASCII word stands at this offset, in any case.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Whether a key of the first mask can end before the separator at this
// offset: every key ends in "token" or "session", then white space may follow.
bool key_ends_before(std::string_view text, std::size_t separator) {
  std::size_t end = separator;
  while (end > 0 && is_space(text[end - 1])) --end;
  return (end >= 5 && word_at(text, end - 5, "token")) || (end >= 7 && word_at(text, end - 7, "session"));
}

// The bytes where a look is worth it: the separators of the first mask, the
// "-" of an option and the "b" of Bearer.
constexpr std::array<bool, 256> kLookAt = [] {
  std::array<bool, 256> look{};
  for (const unsigned char c : {':', '=', '-', 'b', 'B'}) look[c] = true;
  return look;
}();

// Which masks can match somewhere in the text. A match of the first holds a
// key right before \s*[:=], one of the second starts with "--", one of the
// third is "bearer" and white space: one pass finds all three, and masking
// one never makes room for another (the masked values become "***").
MaskSet masks_that_may_match(std::string_view text) {
  MaskSet may{};
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (!kLookAt[static_cast<unsigned char>(c)]) continue;
    switch (c) {
      case ':':
      case '=':
        may[kKeyValue] = may[kKeyValue] || key_ends_before(text, at);
        break;
      case '-':
        may[kOption] = may[kOption] || (at + 1 < text.size() && text[at + 1] == '-');
        break;
      default:  // 'b' or 'B'
        may[kBearer] = may[kBearer] || (word_at(text, at, "bearer") && at + 6 < text.size() && is_space(text[at + 6]));
        break;
    }
  }
  return may;
}

// Should the engine ever give up on a line, hiding the whole line is the
// only answer that cannot leak what it failed to mask.
void apply_masks(const MaskSet& which, std::string& text) {
  for (std::size_t i = 0; i < kMaskCount; ++i) {
    if (!which[i]) continue;
    if (!replace_matches(*masks()[i].pattern, masks()[i].replacement, text)) {
      text = "***";
      return;
    }
  }
}

}  // namespace

bool redact_log_line_into(std::string_view text, std::string& out) {
  const MaskSet may = masks_that_may_match(text);
  if (!may[kKeyValue] && !may[kOption] && !may[kBearer]) return false;
  out.assign(text);
  apply_masks(may, out);
  return out != text;
}

std::string redact_log_line(std::string_view text) {
  std::string out;
  if (!redact_log_line_into(text, out)) return std::string(text);
  return out;
}

std::string redact_log_line_every_mask(std::string_view text) {
  std::string out(text);
  apply_masks({true, true, true}, out);
  return out;
}

}  // namespace tesk::game
