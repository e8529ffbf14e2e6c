#pragma once
// One run of the game-folder change: the steps of the change thread and the
// state they share.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.h"
#include "game/folder/directory_change.h"
#include "game/folder/directory_change_event.h"

namespace tesk::core {
struct Core;
class AppHandle;
}  // namespace tesk::core

namespace tesk::game {

enum class ApplyMode { Move, UseExisting, Redownload };

struct ChangeJob {
  core::Core& core;
  DirectoryProgress& progress;
  const DirectoryServices& services;

  // The player asked to stop (cancel_directory).
  [[nodiscard]] bool cancelled() const;
  [[nodiscard]] std::optional<std::uint64_t> free_space(const std::filesystem::path& path) const;
};

// The body of the change thread: changes the folder by the mode, then clears
// moving and sends exactly one "finished" or "failed" event.
void change_game_folder(const std::shared_ptr<core::Core>& core, core::AppHandle& app, ApplyMode mode,
                        const std::filesystem::path& current, const std::filesystem::path& target,
                        const DirectoryServices& services);

// Stores the new folder in the settings: the empty text for the default
// folder. The settings in memory change only when "Config.json" was saved;
// the error is the save's text.
[[nodiscard]] std::expected<void, std::string> switch_game_root(core::Core& core, const std::filesystem::path& target);

// Writes "ok" into a probe file in the folder and deletes it again;
// "directory.notWritable" with the folder and the system's text.
[[nodiscard]] core::Result<void> write_test(const std::filesystem::path& folder);

}  // namespace tesk::game
