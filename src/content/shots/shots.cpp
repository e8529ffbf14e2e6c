/*
 * Finds the game's screenshots and translates between file paths and the handles the page uses for
 * them. The listing walks both folders, filters by name, file type and time, then sorts the joined
 * list and cuts it. The name test here also serves the path check for requested files, so a change
 * to the accepted extensions changes both what is listed and what can be opened.
 */
#include "content/shots/shots.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "core/ascii.h"
#include "core/text.h"

namespace tesk::content::shots {
namespace {

namespace fs = std::filesystem;
using SystemTime = std::chrono::system_clock::time_point;

// Lower case, because picture_extension lowers the name's extension before the comparison.
constexpr std::array<std::string_view, 3> kScreenshotExtensions = {"png", "jpg", "jpeg"};

// The file clock's epoch need not be 1970, so times are converted before they are compared or
// counted.
SystemTime system_time(fs::file_time_type time) { return std::chrono::file_clock::to_sys(time); }

// The folder's screenshots in listing order; nothing when it cannot be listed.
void collect_folder(const fs::path& folder, const std::optional<SystemTime>& since, std::vector<Shot>& out) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // An error while stepping ends the walk but keeps the shots collected so far.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    if (!is_screenshot_name(entry.path())) continue;
    // Separate from the walk's error, so one file that vanishes or cannot be read skips only
    // itself.
    std::error_code entry_error;
    // Not followed: a link to a picture is not listed, nor is a folder.
    if (entry.symlink_status(entry_error).type() != fs::file_type::regular) continue;
    const auto written = entry.last_write_time(entry_error);
    if (entry_error) continue;
    if (since && system_time(written) < *since) continue;
    const auto size = entry.file_size(entry_error);
    if (entry_error) continue;
    // The handle must lead back to the file, so it keeps the exact bytes; the name is for display
    // and may lose invalid ones.
    out.push_back({shot_handle(entry.path()), core::utf8_lossy(entry.path().filename().native()),
                   filetime_to_unix_ms(written), size});
  }
}

}  // namespace

constexpr std::string_view kFileScheme = "file://";

std::string shot_handle(const fs::path& path) {
  if (core::is_valid_utf8(path.native())) return path.native();
  return core::file_uri(path.native());
}

fs::path shot_handle_path(std::string_view handle) {
  // Only the scheme is cut off, so the path's leading slash stays.
  if (handle.starts_with(kFileScheme)) return fs::path(core::percent_decode_bytes(handle.substr(kFileScheme.size())));
  return fs::path(handle);
}

std::array<fs::path, 2> screenshot_folders(const fs::path& root) {
  const fs::path game = root / "game";
  return {game / "tesk" / "screenshots", game / "screenshots"};
}

// "a.b.PNG" gives "png" and ".png" gives nothing, while "a." gives an empty extension.
std::optional<std::string> picture_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!core::is_valid_utf8(extension)) return std::nullopt;
  std::ranges::transform(extension, extension.begin(), core::to_lower_ascii);
  return extension;
}

bool is_screenshot_name(const fs::path& path) {
  const auto extension = picture_extension(path);
  return extension && std::ranges::find(kScreenshotExtensions, *extension) != kScreenshotExtensions.end();
}

std::uint64_t filetime_to_unix_ms(fs::file_time_type time) {
  const auto since_epoch = system_time(time).time_since_epoch();
  // A negative count would turn into a huge number in the unsigned result and sort as the newest.
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::vector<Shot> list_screenshots(const fs::path& root, std::optional<SystemTime> since) {
  std::vector<Shot> shots;
  for (const auto& folder : screenshot_folders(root)) collect_folder(folder, since, shots);
  // Sorting must come before the cut, or the shots dropped would not be the oldest. Being stable,
  // it leaves the "tesk" folder's shots first among equal times.
  std::ranges::stable_sort(shots, [](const Shot& a, const Shot& b) { return a.takenAt > b.takenAt; });
  if (shots.size() > kMaxListedShots) shots.resize(kMaxListedShots);
  return shots;
}

}  // namespace tesk::content::shots
