// The masking of secrets in log lines. PCRE2 in 8-bit mode without UTF or UCP
// gives the ASCII meaning of (?i), \b and \s that the masks are written for.
#include <array>

#include "game/fixed_patterns.h"
#include "game/launch/launch_log.h"

namespace tesk::game {

namespace {

struct Mask {
  const FixedPattern* pattern;
  std::string_view replacement;
};

const std::array<Mask, 3>& masks() {
  static const std::array<Mask, 3> compiled = {
      Mask{
          compile_fixed_pattern(
              R"re((?i)\b(accessToken|refreshToken|sessionToken|clientToken|session|token)(\s*[:=]\s*)([^\s,;\]})]+))re"),
          "${1}${2}***"},
      Mask{compile_fixed_pattern(R"re((?i)(--(?:accessToken|refreshToken|sessionToken|clientToken)\s+)("[^"]+"|\S+))re"),
           "${1}***"},
      Mask{compile_fixed_pattern(R"re((?i)\b(Bearer\s+)([A-Za-z0-9._~+\-/=]+))re"), "${1}***"},
  };
  return compiled;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-case ASCII word starts at this offset, in any case.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (ascii_lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Every match of a mask holds "--", "token", "session" or "bearer" (in any
// case): most game lines hold none and need no pattern run at all. One pass.
bool may_hold_secret(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    switch (ascii_lower(text[at])) {
      case '-':
        if (word_at(text, at, "--")) return true;
        break;
      case 't':
        if (word_at(text, at, "token")) return true;
        break;
      case 's':
        if (word_at(text, at, "session")) return true;
        break;
      case 'b':
        if (word_at(text, at, "bearer")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

std::string redact_log_line(std::string_view text) {
  std::string out(text);
  if (!may_hold_secret(out)) return out;
  for (const auto& mask : masks()) {
    // Should the engine ever give up on a line, hiding the whole line is the
    // only answer that cannot leak what it failed to mask.
    if (!replace_matches(*mask.pattern, mask.replacement, out)) return "***";
  }
  return out;
}

}  // namespace tesk::game
