#pragma once
// Full Unicode lower-casing, the same in every locale.

#include <string>
#include <string_view>

namespace tesk::community {

// Valid UTF-8 in, its root-locale lower-case form out ("İ" becomes "i̇", "ẞ"
// becomes "ß"); text ICU cannot convert comes back unchanged.
[[nodiscard]] std::string unicode_lower(std::string_view text);

}  // namespace tesk::community
