// The masking of secrets in log lines. PCRE2 in 8-bit mode without UTF or UCP
// gives the ASCII meaning of (?i), \b and \s that the masks are written for.
#include "game/launch/redact.h"
#include "core/ascii.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// \s of the masks: tab, line feed, vertical tab, form feed, carriage return, space.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the lower-case ASCII word stands at this offset, in any case.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (core::to_lower_ascii(text[at + i]) != word[i]) return false;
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

// A match of the first mask holds a key right before \s*[:=], one of the
// second starts with "--", one of the third is "bearer" and white space.
void look_at(std::string_view text, std::size_t at, MaskSet& may) {
  const char c = text[at];
  if (!kLookAt[static_cast<unsigned char>(c)]) return;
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

// Sixteen bytes at a time (the compilers' vector types: SSE2 or NEON code),
// so that the common line is passed over without a look at each byte.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const char* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// Whether one of the 16 bytes from `at` is worth a look: a separator after a
// key's last letter or white space, "--", or "be" in any case. Reads one byte
// on either side.
bool worth_a_look(const char* at) {
  const Bytes16 before = load16(at - 1);
  const Bytes16 here = load16(at);
  const Bytes16 after = load16(at + 1);
  const auto separator = (here == ':') | (here == '=');
  const auto after_key = ((before | 0x20) == 'n') | (before == ' ') | ((before - '\t') <= '\r' - '\t');
  const auto option = (here == '-') & (after == '-');
  const auto bearer = ((here | 0x20) == 'b') & ((after | 0x20) == 'e');
  const auto any = (separator & after_key) | option | bearer;
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &any, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Which masks can match somewhere in the text, in one pass. Masking one never
// makes room for another (the masked values become "***"), so the answer for
// the text holds for each step.
MaskSet masks_that_may_match(std::string_view text) {
  MaskSet may{};
  std::size_t at = 0;
  if (text.size() >= 18) {
    look_at(text, 0, may);
    for (at = 1; at + 17 <= text.size(); at += 16) {
      if (!worth_a_look(text.data() + at)) continue;
      for (std::size_t i = at; i < at + 16; ++i) look_at(text, i, may);
    }
  }
  for (; at < text.size(); ++at) look_at(text, at, may);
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
