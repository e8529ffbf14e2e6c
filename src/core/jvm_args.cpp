#include <array>

#include "core/config.h"
#include "core/text.h"

namespace tesk::core {
namespace {

constexpr std::size_t kMaxJvmArgs = 32;

// The launcher sets the heap, the class path and the native-library path
// itself; a second copy from the player would fight it.
constexpr std::array<std::string_view, 7> kReservedPrefixes = {
    "-Xmx", "-Xms", "-cp", "-classpath", "--class-path", "-Djava.library.path", "-jar",
};

bool is_allowed(std::string_view token) {
  if (!token.starts_with('-') || token.starts_with("--")) return false;
  for (const auto prefix : kReservedPrefixes)
    if (token.starts_with(prefix)) return false;
  return true;
}

}  // namespace

std::vector<std::string> parse_jvm_args(std::string_view text) {
  std::vector<std::string> args;
  std::string token;
  bool quoting = false;
  const auto finish_token = [&] {
    if (!token.empty() && args.size() < kMaxJvmArgs && is_allowed(token)) args.push_back(token);
    token.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const auto scalar = next_utf8_scalar(text, pos);
    if (scalar.value == U'"')
      quoting = !quoting;
    else if (!quoting && is_unicode_whitespace(scalar.value))
      finish_token();
    else
      token.append(text.substr(pos, scalar.length));
    pos += scalar.length;
  }
  finish_token();  // an unclosed quote runs to the end
  return args;
}

}  // namespace tesk::core
