#pragma once
// The start-up snapshot the page asks for first.

#include "core/dispatcher.h"

namespace tesk::launcher {

inline constexpr const char* kVersion = "2.0.7";
inline constexpr const char* kBuildChannel = "stable";

[[nodiscard]] core::Outcome boot(core::CommandContext& context, const core::Args& args);

}  // namespace tesk::launcher
