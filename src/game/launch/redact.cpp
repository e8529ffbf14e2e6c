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

}  // namespace

std::string redact_log_line(std::string_view text) {
  std::string out(text);
  for (const auto& mask : masks()) {
    // Should the engine ever give up on a line, hiding the whole line is the
    // only answer that cannot leak what it failed to mask.
    if (!replace_matches(*mask.pattern, mask.replacement, out)) return "***";
  }
  return out;
}

}  // namespace tesk::game
