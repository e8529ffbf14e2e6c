#pragma once
// The word for this build's operating system and processor, as the page, the
// game manifest and the update channel spell it.

#include <string_view>

namespace tesk::platform {

inline constexpr std::string_view kPlatformName = "linux-x64";

}  // namespace tesk::platform
