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

// The data URL of the first file whose stem is exactly "photo"; nothing when
// there is none or it cannot be read.
[[nodiscard]] std::optional<std::string> read_backdrop();

// Removes every "photo" file; "shot.unreadable" with the I/O text when the
// folder cannot be listed or a file not removed.
[[nodiscard]] core::Result<void> clear_backdrop();

// Makes the picture at `source` the backdrop (png, jpg, jpeg or webp, at most
// 24 MiB) and answers its data URL. The new file is written before the old one
// is removed, so a failed write keeps the old photo.
[[nodiscard]] core::Result<std::optional<std::string>> set_backdrop(const std::filesystem::path& source);

}  // namespace tesk::content
