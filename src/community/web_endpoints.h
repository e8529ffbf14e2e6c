#pragma once
// Where the maker's web API lives: a setting of the build
// (cmake/build_settings.cmake), moved by TESK_WEB_API_URL.

#include <string_view>

#include "build_settings.h"

namespace tesk::community {

inline constexpr std::string_view kWebApiBase = build_settings::kWebApiBase;

}  // namespace tesk::community
