#pragma once
// Query texts of the community's list requests.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesk::community {

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex);
// a blank is "%20". The same encoding as the sign-in's forms.
[[nodiscard]] std::string percent_encode(std::string_view text);

// "?q=" + the first 128 characters of the trimmed search text, encoded, +
// "&page=" + the page, at most 100000.
[[nodiscard]] std::string community_list_query(std::string_view search, std::uint32_t page);

}  // namespace tesk::community
