#pragma once
// The game folder: where it is, the one lock that keeps its writers apart, the
// rules every writer of game files obeys, and small file-system queries.
// Nothing here keeps state; every function may be called from any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/config.h"
#include "core/guarded.h"
#include "game/game_error.h"
#include "platform/file_lock.h"

namespace tesk::game {

// Fixed names inside the game folder, as components below the root.
inline constexpr std::string_view kInstalledManifestPath = ".launcher/installed-manifest.json";
inline constexpr std::string_view kClientJarPath = "minecraft/TeskClient_special.jar";
inline constexpr std::string_view kJavaFolder = "java";
inline constexpr std::string_view kExternalToolsPath = "game/tesk/external";

// The game folder to use now: TESK_GAME_ROOT (may be relative), else the
// gameRoot setting when it is absolute, else the default. Takes the settings
// lock, so the caller must not hold it. Read afresh on every call.
[[nodiscard]] std::filesystem::path game_root(core::Guarded<core::Config>& config);

// ".teskclient-orvik" in APPDATA, else in the home folder; not normalised.
[[nodiscard]] std::filesystem::path default_game_root();

// Textual clean-up, the disk is not consulted: "." dropped, ".." removes the
// previous component (never above the root), separators unified, no trailing
// separator.
[[nodiscard]] std::filesystem::path normalize_path(const std::filesystem::path& path);

// One spelling for one folder: the deepest existing ancestor resolved through
// the system (links followed), the components that do not exist yet appended
// as written.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> canonical_game_root(
    const std::filesystem::path& path);

// The held lock of one game folder; dropping it releases the folder.
class GameFolderLock {
 public:
  explicit GameFolderLock(platform::FileLock lock) : lock_(std::move(lock)) {}

 private:
  platform::FileLock lock_;
};

// Takes the folder's lock without waiting: Busy while anyone else holds it, in
// this process or another one using the same data folder.
[[nodiscard]] std::expected<GameFolderLock, GameError> lock_game_folder(const std::filesystem::path& root);

// A manifest path as a file path under root, when it names only files the
// launcher manages: ManifestInvalid for empty paths, paths that escape the
// root, control characters, and personal game data.
[[nodiscard]] std::expected<std::filesystem::path, GameError> check_manifest_path(const std::filesystem::path& root,
                                                                                  std::string_view text);

// The same path in the system's text form, without building a path object:
// for the quick check, which resolves every file of every launch.
[[nodiscard]] std::expected<std::string, GameError> check_manifest_path_text(const std::filesystem::path& root,
                                                                             std::string_view text);

// The manifest path in its one canonical form ("minecraft/x/y"), for comparing
// manifest entries with names from elsewhere.
[[nodiscard]] std::expected<std::string, GameError> manifest_relative_path(const std::filesystem::path& root,
                                                                           std::string_view text);

enum class PathState { Fine, Missing, Redirected, Blocked };

// How safe it is to write the path: a link on the way is Redirected, a file
// where a folder must be (or a folder where the file must be) is Blocked.
[[nodiscard]] std::expected<PathState, std::error_code> classify_game_path(const std::filesystem::path& root,
                                                                           const std::filesystem::path& path);

// Success for fine and missing paths; UnsafePath otherwise.
[[nodiscard]] std::expected<void, GameError> guard_game_path(const std::filesystem::path& root,
                                                             const std::filesystem::path& path);

// True when the text continues the folder text with a separator (byte exact).
[[nodiscard]] bool is_under_folder(std::string_view path, std::string_view folder);
[[nodiscard]] bool any_under_folders(const std::vector<std::string>& paths, std::string_view folder_a,
                                     std::string_view folder_b);

// The receipt or the client jar is there.
[[nodiscard]] bool game_installed(const std::filesystem::path& root);

// A missing folder is empty; a file is not.
[[nodiscard]] std::expected<bool, std::error_code> folder_is_empty(const std::filesystem::path& path);

// Free bytes for this user on the volume of the path or its nearest existing ancestor.
[[nodiscard]] std::optional<std::uint64_t> available_space(const std::filesystem::path& path);

// The path as UTF-8 text; invalid bytes become U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace tesk::game
