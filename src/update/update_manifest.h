#pragma once
// The update manifest (the stable document and the beta launcher manifest
// alike), read strictly: a repeated key, a value of the wrong type or text
// after the object makes the whole document invalid.

#include <string_view>

#include "core/errors.h"
#include "update/update_info.h"

namespace tesk::update {

inline constexpr std::string_view kCheckFailed = "update.checkFailed";
inline constexpr std::string_view kInvalidManifestText = "Invalid launcher update manifest";
inline constexpr std::string_view kPlatformMismatchText = "Launcher update platform mismatch";
inline constexpr std::string_view kNoVerifiedInstallerText = "The update does not include a verified installer";

// The release with currentVersion set to the running version; channel,
// currentChannel, installerSize and accountUuid stay empty.
[[nodiscard]] core::Result<UpdateInfo> parse_update_manifest(std::string_view text);

// Exactly three dot-separated runs of ASCII digits.
[[nodiscard]] bool is_release_version(std::string_view version);

}  // namespace tesk::update
