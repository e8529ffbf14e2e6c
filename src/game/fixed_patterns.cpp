// Compiles byte-wise patterns and substitutes their matches in a string through PCRE2. A pattern
// from compile_fixed_pattern is handed to replace_matches, which creates its own match data per
// call. The width macro must come before pcre2.h, which uses it to pick the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "game/fixed_patterns.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tesk::game {

struct FixedPattern {
  pcre2_code* code;
};

namespace {

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

const FixedPattern* compile_fixed_pattern(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_NEVER_UTF also stops a pattern from switching UTF on by itself. The length is passed, so
  // the view needs no terminating zero.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_NEVER_UTF,
                                   &error, &offset, nullptr);
  if (code == nullptr) {
    std::fputs("the pattern is fixed\n", stderr);
    std::abort();
  }
  // Without JIT the interpreter gives the same answers, only slower.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return new FixedPattern{code};
}

bool replace_matches(const FixedPattern& pattern, std::string_view replacement, std::string& text) {
  const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(pattern.code, nullptr));
  if (match == nullptr) return false;
  const auto run = [&](std::string& out, PCRE2_SIZE& length) {
    return pcre2_substitute(pattern.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, match.get(), nullptr,
                            reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
  };
  // A first guess that often avoids a second run: 100 bytes of text get 100 + 50 + 32 = 182. If
  // that is too small, the overflow option puts the needed size, terminator included, in length.
  std::string out(text.size() + text.size() / 2 + 32, '\0');
  PCRE2_SIZE length = out.size();
  int result = run(out, length);
  if (result == PCRE2_ERROR_NOMEMORY) {
    out.assign(length, '\0');
    length = out.size();
    result = run(out, length);
  }
  if (result < 0) return false;
  // Zero means no match, so text stays as it is.
  if (result > 0) {
    out.resize(length);
    text = std::move(out);
  }
  return true;
}

}  // namespace tesk::game
