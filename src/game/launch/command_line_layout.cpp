/*
 * Derives the places of a game folder from its root and makes sure, right before a start, that
 * they can be used. Folders are created when absent, while the two jars and the Java program must
 * already be there as files.
 */
#include <system_error>

#include "game/launch/command_line.h"

namespace tesk::game {

GamePaths game_paths(const std::filesystem::path& root) {
  return {
      .minecraft = root / "minecraft",
      .natives = root / "natives",
      .assets = root / "assets",
      .game = root / "game",
      .java = root / kJavaFolder / "bin" / "java",
  };
}

core::Result<void> check_game_layout(const GamePaths& paths) {
  for (const auto* folder : {&paths.minecraft, &paths.natives, &paths.assets, &paths.game}) {
    // The error_code overload reports a failure as a value instead of throwing; a folder that
    // already exists leaves it clear.
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error)
      return std::unexpected(core::error_string("launch.missingDir", path_text(*folder) + ": " + error.message()));
  }
  for (const std::string_view jar : {kGameJarName, kClientJarName}) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(paths.minecraft / jar, error))
      return std::unexpected(core::error_text("launch.missingFile", jar));
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(paths.java, error))
    return std::unexpected(core::error_string("launch.missingJava", path_text(paths.java)));
  return {};
}

}  // namespace tesk::game
