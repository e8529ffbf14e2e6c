#pragma once
// The home page's own photo: one file "photo.<ext>" in the data folder's
// "backdrop" folder, taken from a screenshot or a picture the player picks.

#include <filesystem>
#include <optional>
#include <string>

#include "core/errors.h"

namespace tesk::content {

// <data>/backdrop
[[nodiscard]] std::filesystem::path backdrop_folder();

// The data URL of the first file whose stem is exactly "photo" (folders and
// other entries are passed over); nothing when there is none or it cannot be
// read.
[[nodiscard]] std::optional<std::string> read_backdrop();

// Removes every "photo" file; "shot.unreadable" with the I/O text when the
// folder cannot be listed or a file not removed.
[[nodiscard]] core::Result<void> clear_backdrop();

// Makes the picture at `source` the backdrop (png, jpg, jpeg or webp, at most
// 24 MiB) and answers its data URL. The new file is in place before any other
// photo is removed, so a failed or interrupted change keeps the old photo or
// the new one.
[[nodiscard]] core::Result<std::optional<std::string>> set_backdrop(const std::filesystem::path& source);

}  // namespace tesk::content
