#pragma once
// The page's commands that change and open the game folder: pick_directory
// (the folder dialog), plan_directory, apply_directory (starts the change
// thread, which reports through "directory-event"), cancel_directory and
// open_game_dir.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tesk::core {
class Dispatcher;
}

namespace tesk::game {

struct DirectoryServices {
  // Free bytes on the volume of a path; none: the system's answer.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
};

void register_directory_commands(core::Dispatcher& dispatcher, DirectoryServices services = {});

}  // namespace tesk::game
