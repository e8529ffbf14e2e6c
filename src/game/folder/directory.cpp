/*
 * Chooses the game folder, brings paths into a common form and answers small questions about the
 * disk. game_root picks the first usable source and cleans its text without touching the disk;
 * canonical_game_root goes further and resolves links. It and available_space both climb to an
 * existing ancestor, so they also work for folders not yet created.
 */
#include <vector>

#include "core/paths.h"
#include "core/text.h"
#include "game/folder/directory.h"
#include "platform/disk_space.h"
#include "platform/path_rules.h"

namespace tesk::game {

namespace fs = std::filesystem;

namespace {

// Metadata readable with links followed.
bool exists_followed(const fs::path& path) {
  // A dangling link or unreadable metadata counts as absent, so the callers climb past it.
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status);
}

}  // namespace

fs::path game_root(core::Guarded<core::Config>& config) {
  // The whole choice is made under the settings lock so that a folder change
  // running at the same time is seen either completely or not at all.
  const auto settings = config.lock();
  if (auto forced = core::env_path("TESK_GAME_ROOT")) return normalize_path(*forced);
  const auto chosen = core::trim_unicode_whitespace(settings->gameRoot);
  // A relative setting is ignored, not resolved against the working directory; the default is used
  // instead.
  if (!chosen.empty() && platform::is_absolute_folder_text(chosen)) return normalize_path(fs::path(chosen));
  return default_game_root();
}

fs::path default_game_root() {
  constexpr const char* kFolderName = ".teskclient-orvik";
  if (auto roaming = core::env_path("APPDATA")) return fs::path(*roaming) / kFolderName;
  return core::home_dir() / kFolderName;
}

fs::path normalize_path(const fs::path& path) {
  std::vector<fs::path> kept;
  // For "/a/./b/../../../c" the kept parts go a, then a b, then a, then none; the third ".." finds
  // nothing to remove, and the result is "/c".
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  fs::path out = path.root_name();
  if (path.has_root_directory()) out += fs::path::preferred_separator;
  for (const auto& part : kept) out /= part;
  return out;
}

std::expected<fs::path, std::error_code> canonical_game_root(const fs::path& path) {
  // ".." is removed as text before links are resolved, so "link/../x" means x beside the link, not
  // beside its target.
  const fs::path normal = normalize_path(path);
  fs::path ancestor = normal;
  std::vector<fs::path> missing;  // deepest first
  while (!exists_followed(ancestor)) {
    if (!ancestor.has_relative_path()) return normal;
    missing.push_back(ancestor.filename());
    ancestor = ancestor.parent_path();
    if (ancestor.empty()) return normal;
  }
  std::error_code error;
  fs::path out = fs::canonical(ancestor, error);
  if (error) return std::unexpected(error);
  // With only "/games" existing, "/games/new/a" leaves missing as a, new; walking it backwards
  // restores new/a below the resolved folder.
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) out /= *part;
  return out;
}

bool game_installed(const fs::path& root) {
  const auto is_file = [](const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
  };
  return is_file(root / kInstalledManifestPath) || is_file(root / kClientJarPath);
}

std::expected<bool, std::error_code> folder_is_empty(const fs::path& path) {
  std::error_code error;
  const fs::directory_iterator listing(path, error);
  if (!error) return listing == fs::directory_iterator();
  if (error == std::errc::no_such_file_or_directory) return true;
  std::error_code status_error;
  const auto status = fs::status(path, status_error);
  // A folder that exists but cannot be listed gives the listing error, so it is not mistaken for
  // an empty one.
  if (!status_error && fs::is_directory(status)) return std::unexpected(error);
  if (!status_error && fs::exists(status)) return false;
  return std::unexpected(error);
}

std::optional<std::uint64_t> available_space(const fs::path& path) {
  fs::path probe = path;
  while (!exists_followed(probe)) {
    if (!probe.has_relative_path()) return std::nullopt;
    fs::path parent = probe.parent_path();
    // Stops the climb when the parent is no longer a shorter path, which would otherwise loop
    // forever.
    if (parent.empty() || parent == probe) return std::nullopt;
    probe = std::move(parent);
  }
  return platform::free_bytes_for_user(probe);
}

std::string path_text(const fs::path& path) { return core::utf8_lossy(path.native()); }

}  // namespace tesk::game
