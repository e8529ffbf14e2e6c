#pragma once
// The fixed regular expressions that mask secrets and paths in what the
// launcher shows or reports: PCRE2 in 8-bit mode without UTF or UCP, so
// (?i), \b and \s have their ASCII meaning.

#include <string>
#include <string_view>

namespace tesk::game {

// A compiled pattern, kept for the whole process and only read afterwards;
// never freed, so a thread still masking while the process exits cannot meet
// a freed pattern.
struct FixedPattern;

// Compiles (and JIT-compiles where it can) a pattern written into the code;
// a pattern that does not compile ends the process.
[[nodiscard]] const FixedPattern* compile_fixed_pattern(std::string_view pattern);

// Replaces every match, left to right ("${1}" and the like name groups).
// False when the engine gave up; the text is then unchanged.
[[nodiscard]] bool replace_matches(const FixedPattern& pattern, std::string_view replacement, std::string& text);

}  // namespace tesk::game
