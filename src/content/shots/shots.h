#pragma once
// One screenshot of the game as the page and the last-session record see it,
// and the listing of the game folder's two screenshot folders.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::content::shots {

// Field order is the JSON key order.
struct Shot {
  std::string path;           // the file's full path
  std::string name;           // the file name
  std::uint64_t takenAt = 0;  // last-write time, Unix milliseconds
  std::uint64_t bytes = 0;    // file size

  friend bool operator==(const Shot&, const Shot&) = default;
};

// The longest screenshot list; the newest are kept.
inline constexpr std::size_t kMaxListedShots = 600;

// <root>/game/tesk/screenshots, then <root>/game/screenshots.
[[nodiscard]] std::array<std::filesystem::path, 2> screenshot_folders(const std::filesystem::path& root);

// The file name's extension (after its last dot, unless that dot begins the
// name) with ASCII letters lower-cased; nothing without one or when it is not
// valid UTF-8.
[[nodiscard]] std::optional<std::string> picture_extension(const std::filesystem::path& path);

// The extension is png, jpg or jpeg in any ASCII letter case.
[[nodiscard]] bool is_screenshot_name(const std::filesystem::path& path);

// A file time as Unix milliseconds, rounded down; 0 before 1970.
[[nodiscard]] std::uint64_t filetime_to_unix_ms(std::filesystem::file_time_type time);

// How the page names a screenshot: its path when that is UTF-8, else the
// path's file URI, which maps back to the very bytes (no listed path, always
// absolute, starts with "file:").
[[nodiscard]] std::string shot_handle(const std::filesystem::path& path);
// The file a handle names.
[[nodiscard]] std::filesystem::path shot_handle_path(std::string_view handle);

// The screenshots of both folders, the "tesk" folder's first: regular files
// with a screenshot name (no folders, no links), and with `since` only those
// last written at or after it (compared exactly). Newest first, equal times in
// the order found, at most kMaxListedShots. Only the directory listing and the
// files' metadata are read. Missing or unreadable folders and entries are
// skipped, so it never fails.
[[nodiscard]] std::vector<Shot> list_screenshots(const std::filesystem::path& root,
                                                 std::optional<std::chrono::system_clock::time_point> since = {});

}  // namespace tesk::content::shots
