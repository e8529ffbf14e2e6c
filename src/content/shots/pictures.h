#pragma once
// Screenshots named by the page: the check that a path is a screenshot of the
// two folders, and whole pictures as data URLs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::content::shots {

// The largest picture sent whole (24 MiB); one of exactly this size is sent.
inline constexpr std::uintmax_t kMaxWholePicture = 25'165'824;

inline constexpr std::string_view kShotGone = "shot.gone";
inline constexpr std::string_view kShotTooLarge = "shot.tooLarge";
inline constexpr std::string_view kShotUnreadable = "shot.unreadable";

// The canonical path of the requested file (a shot handle) when it is a regular file with a
// screenshot name lying directly in one of the two screenshot folders (both
// compared canonically); "shot.gone" otherwise.
[[nodiscard]] core::Result<std::filesystem::path> resolve_shot_path(const std::filesystem::path& game_root,
                                                                    std::string_view requested);

// By extension: jpg and jpeg "image/jpeg", webp "image/webp", else "image/png".
[[nodiscard]] std::string picture_mime(const std::filesystem::path& path);

// The whole file; "shot.gone" when it cannot be read, "shot.tooLarge" above
// the limit.
[[nodiscard]] core::Result<std::string> read_whole_picture(const std::filesystem::path& path,
                                                           std::uintmax_t limit = kMaxWholePicture);

// "data:<mime>;base64,<bytes>"; "shot.gone" when it cannot be read,
// "shot.tooLarge" above the limit.
[[nodiscard]] core::Result<std::string> read_picture_data_url(const std::filesystem::path& path,
                                                              std::uintmax_t limit = kMaxWholePicture);

}  // namespace tesk::content::shots
