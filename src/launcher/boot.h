#pragma once
// The start-up snapshot the page asks for first.

#include <string_view>

#include "build_settings.h"
#include "core/dispatcher.h"

namespace tesk::launcher {

inline constexpr std::string_view kVersion = build_settings::kVersion;
inline constexpr const char* kBuildChannel = "stable";

[[nodiscard]] core::Outcome boot(core::CommandContext& context, const core::Args& args);

}  // namespace tesk::launcher
