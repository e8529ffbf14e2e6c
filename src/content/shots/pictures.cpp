/*
 * Checks that a requested file is a screenshot in one of the two folders, and turns picture files
 * into data URLs. The check hands back a canonical path; the readers take their path as given and
 * do no folder check of their own, so callers resolve first.
 */
#include "content/shots/pictures.h"

#include <system_error>

#include "content/shots/shots.h"
#include "core/files.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::content::shots {

namespace fs = std::filesystem;

core::Result<fs::path> resolve_shot_path(const fs::path& game_root, std::string_view requested) {
  std::error_code error;
  // Links and ".." are resolved here, so the folder and name tests below judge the real file. A
  // missing file fails already at this step.
  const fs::path canonical = fs::canonical(shot_handle_path(requested), error);
  if (error) return std::unexpected(core::error_key(kShotGone));
  bool inside = false;
  for (const auto& folder : screenshot_folders(game_root)) {
    const fs::path canonical_folder = fs::canonical(folder, error);
    // A folder that does not exist is skipped, since the other one may still hold the file.
    if (error) continue;
    if (canonical_folder == canonical.parent_path()) {
      inside = true;
      break;
    }
  }
  if (!inside || !is_screenshot_name(canonical) || !fs::is_regular_file(canonical, error))
    return std::unexpected(core::error_key(kShotGone));
  return canonical;
}

std::string picture_mime(const fs::path& path) {
  const auto extension = picture_extension(path);
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  return "image/png";
}

core::Result<std::string> read_whole_picture(const fs::path& path, std::uintmax_t limit) {
  auto bytes = core::read_file_at_most(path, limit);
  if (!bytes && bytes.error() == std::errc::file_too_large) return std::unexpected(core::error_key(kShotTooLarge));
  if (!bytes) return std::unexpected(core::error_key(kShotGone));
  return std::move(*bytes);
}

core::Result<std::string> read_picture_data_url(const fs::path& path, std::uintmax_t limit) {
  const auto bytes = TESK_TRY(read_whole_picture(path, limit));
  return "data:" + picture_mime(path) + ";base64," + core::base64_encode(bytes);
}

}  // namespace tesk::content::shots
