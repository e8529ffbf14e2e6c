#pragma once
// Text in the user's locale: the character set that programs started from the
// same environment (the game's JVM among them) write their files in, and the
// locale-independent Unicode lower case.

#include <optional>
#include <string>
#include <string_view>

namespace tesk::platform {

// The bytes converted from the environment locale's character set (LC_ALL,
// LC_CTYPE, LANG) to UTF-8; nothing when the conversion yields no characters.
// A plain C or POSIX locale counts as UTF-8, as current JVMs default to it.
[[nodiscard]] std::optional<std::string> locale_to_utf8(std::string_view bytes);

// The simple Unicode lower case of one scalar value.
[[nodiscard]] char32_t unicode_lower(char32_t c);

}  // namespace tesk::platform
