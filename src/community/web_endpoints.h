#pragma once
// Where the maker's web API lives: fixed at build time, moved by
// TESK_WEB_API_URL.

#include <string_view>

namespace tesk::community {

inline constexpr std::string_view kWebApiBase = "https://www.tesklauncher.net/api/v1";

}  // namespace tesk::community
