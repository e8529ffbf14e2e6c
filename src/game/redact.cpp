// The masking of secrets in log lines. PCRE2 in 8-bit mode without UTF or UCP
// gives the ASCII meaning of (?i), \b and \s that the masks are written for.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/launch_log.h"

namespace tesk::game {

namespace {

struct Mask {
  pcre2_code* code;
  std::string_view replacement;
};

pcre2_code* compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_NEVER_UTF,
                                   &error, &offset, nullptr);
  if (code == nullptr) {
    std::fputs("the pattern is fixed\n", stderr);
    std::abort();
  }
  // Without JIT the interpreter gives the same answers, only slower.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

// Compiled once for the process and only read afterwards; never freed, so a
// thread still logging while the process exits cannot meet a freed pattern.
const std::array<Mask, 3>& masks() {
  static const std::array<Mask, 3> compiled = {
      Mask{
          compile(
              R"re((?i)\b(accessToken|refreshToken|sessionToken|clientToken|session|token)(\s*[:=]\s*)([^\s,;\]})]+))re"),
          "${1}${2}***"},
      Mask{compile(R"re((?i)(--(?:accessToken|refreshToken|sessionToken|clientToken)\s+)("[^"]+"|\S+))re"), "${1}***"},
      Mask{compile(R"re((?i)\b(Bearer\s+)([A-Za-z0-9._~+\-/=]+))re"), "${1}***"},
  };
  return compiled;
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Every match replaced, left to right; false when the engine gave up.
bool substitute(const Mask& mask, pcre2_match_data* match, std::string& text) {
  const auto run = [&](std::string& out, PCRE2_SIZE& length) {
    return pcre2_substitute(mask.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, match, nullptr,
                            reinterpret_cast<PCRE2_SPTR>(mask.replacement.data()), mask.replacement.size(),
                            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
  };
  std::string out(text.size() + text.size() / 2 + 32, '\0');
  PCRE2_SIZE length = out.size();
  int result = run(out, length);
  if (result == PCRE2_ERROR_NOMEMORY) {
    out.assign(length, '\0');
    length = out.size();
    result = run(out, length);
  }
  if (result < 0) return false;
  if (result > 0) {
    out.resize(length);
    text = std::move(out);
  }
  return true;
}

}  // namespace

std::string redact_log_line(std::string_view text) {
  std::string out(text);
  const std::unique_ptr<pcre2_match_data, MatchDataFree> match(pcre2_match_data_create(4, nullptr));
  for (const auto& mask : masks()) {
    // Should the engine ever give up on a line, hiding the whole line is the
    // only answer that cannot leak what it failed to mask.
    if (match == nullptr || !substitute(mask, match.get(), out)) return "***";
  }
  return out;
}

}  // namespace tesk::game
