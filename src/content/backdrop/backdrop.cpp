/*
 * Keeps the home page's photo as a file in the backdrop folder and hands it out as a data URL.
 * Setting one checks the extension, reads the source, writes the new file, removes the other
 * photos and reads the result back from disk; clearing is the same removal with nothing kept.
 * There is no lock here, so callers must see to it that two changes do not overlap.
 */
#include "content/backdrop/backdrop.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "content/shots/pictures.h"
#include "content/shots/shots.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/try.h"

namespace tesk::content {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kBackdropExtensions = {"png", "jpg", "jpeg", "webp"};

// The file name without its last extension (a leading dot is no extension).
bool is_photo(const fs::path& entry) {
  const std::string name = entry.filename().native();
  const auto dot = name.rfind('.');
  // "photo.png" and a bare "photo" both give "photo". "photo.old.png" gives "photo.old" and
  // ".photo" stays whole, so neither is a match.
  const std::string_view stem =
      (dot == std::string::npos || dot == 0) ? std::string_view(name) : std::string_view(name).substr(0, dot);
  return stem == "photo";
}

core::CommandError unreadable(const std::error_code& error) { return core::error_io(shots::kShotUnreadable, error); }

}  // namespace

fs::path backdrop_folder() { return core::data_root() / "backdrop"; }

std::optional<std::string> read_backdrop() {
  std::error_code error;
  fs::directory_iterator entries(backdrop_folder(), error);
  // A missing folder sets `error` at once, so the loop does not run and the answer is nothing.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code kind;
    // The type check has its own error code, so an entry whose type cannot be read is skipped
    // without ending the loop.
    if (!is_photo(entries->path()) || !entries->is_regular_file(kind)) continue;
    auto picture = shots::read_picture_data_url(entries->path());
    // The first matching file decides: if it cannot be read, no later one is tried.
    if (!picture) return std::nullopt;
    return std::move(*picture);
  }
  return std::nullopt;
}

namespace {

// Removes every photo but `kept` (none when empty).
core::Result<void> remove_photos_but(const fs::path& kept) {
  std::error_code error;
  fs::directory_iterator entries(backdrop_folder(), error);
  // No folder means no photo to remove, so clearing before the first set succeeds.
  if (error == std::errc::no_such_file_or_directory) return {};
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    // Paths are compared as written, so `kept` must be built from backdrop_folder() like the
    // entries; another spelling of the same file would not match.
    if (!is_photo(entries->path()) || entries->path() == kept) continue;
    std::error_code removal;
    fs::remove(entries->path(), removal);
    if (removal) return std::unexpected(unreadable(removal));
  }
  // A listing error also ends the loop, so it is told apart from a normal end here.
  if (error) return std::unexpected(unreadable(error));
  return {};
}

}  // namespace

core::Result<void> clear_backdrop() { return remove_photos_but({}); }

core::Result<std::optional<std::string>> set_backdrop(const fs::path& source) {
  const auto extension = shots::picture_extension(source);
  if (!extension || std::ranges::find(kBackdropExtensions, *extension) == kBackdropExtensions.end())
    return std::unexpected(core::error_key(shots::kShotUnreadable));
  // The bytes are in memory before anything is written or removed, so the source may be the
  // current photo itself.
  const auto bytes = TESK_TRY(shots::read_whole_picture(source));
  // The new picture is in place before any other goes: an interruption
  // leaves the old backdrop or the new one, never none.
  const fs::path photo = backdrop_folder() / ("photo." + *extension);
  if (auto written = core::write_atomic(photo, bytes); !written) return std::unexpected(unreadable(written.error()));
  TESK_TRY(remove_photos_but(photo));
  return read_backdrop();
}

}  // namespace tesk::content
