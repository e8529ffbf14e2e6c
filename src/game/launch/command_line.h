#pragma once
// The game's Java command line: the checks of the game folder right before it
// is built, the argument vector in its exact order, and the one-line form the
// launch log shows after "CMD " (the access token masked).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account.h"
#include "content/servers/servers.h"
#include "core/app_handle.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/guarded.h"
#include "game/folder/directory.h"
#include "game/launch/launch_state.h"

namespace tesk::game {

// The two jars of the game, in the folder "minecraft".
inline constexpr std::string_view kGameJarName = "1.8.9.jar";
inline constexpr std::string_view kClientJarName = kClientJarPath.substr(kClientJarPath.rfind('/') + 1);
// Java's class-path separator on this system.
inline constexpr std::string_view kClassPathSeparator = ":";
inline constexpr std::string_view kGameMainClass = "net.minecraft.launchwrapper.Launch";

// The places of one game folder that the command line names.
struct GamePaths {
  std::filesystem::path minecraft;  // the jars
  std::filesystem::path natives;
  std::filesystem::path assets;
  std::filesystem::path game;  // the game's own folder, "--gameDir"
  std::filesystem::path java;  // the program that is started

  friend bool operator==(const GamePaths&, const GamePaths&) = default;
};

// <root>/minecraft, natives, assets, game and java/bin/java.
[[nodiscard]] GamePaths game_paths(const std::filesystem::path& root);

// What the settings and the page's server give the command line.
struct LaunchOptions {
  std::string title;                                       // empty: no window title
  std::vector<std::string> jvm_options;                    // the player's own, already filtered
  std::optional<content::servers::ResolvedServer> server;  // where the game joins at once
  std::int64_t memory_gb = 2;                              // heap maximum and start size
  std::int64_t width = 0;                                  // both above 0, or the game's own size
  std::int64_t height = 0;
  bool fullscreen = false;

  friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

// The options from a copy of the settings (taken under the settings lock) and
// the resolved server.
[[nodiscard]] LaunchOptions launch_options(const core::Config& config,
                                           std::optional<content::servers::ResolvedServer> server);

// Creates the folders minecraft, natives, assets and game ("launch.missingDir",
// "<folder>: <reason>"), then requires the two jars ("launch.missingFile" with
// the jar's name) and the Java program ("launch.missingJava" with its path) as
// files. The first failure is the answer.
[[nodiscard]] core::Result<void> check_game_layout(const GamePaths& paths);

// The arguments after the program, in the game's order: heap, fixed system
// properties, the player's JVM options, native-library path, class path (the
// libraries in their order, then the two jars), main class, then the account,
// the folders, and the window and server options that are set.
[[nodiscard]] std::vector<std::string> build_game_command(const GamePaths& paths, const accounts::Account& account,
                                                          const LaunchOptions& options, bool managed_external,
                                                          const std::vector<std::filesystem::path>& libraries);

// For display: the program as it is, then each argument, the one after
// "--accessToken" as "***"; an item with a blank is put in double quotes with
// its own double quotes escaped by a backslash. Items are joined by blanks.
[[nodiscard]] std::string format_command_line(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments);

// "CMD " and the display form.
[[nodiscard]] std::string command_log_line(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments);

// Writes the "CMD " line to the launch log as an l-cmd line; the log masks its
// patterns and the launch's secrets once more.
void log_game_command(core::AppHandle& app, core::Guarded<LaunchState>& launch, const std::filesystem::path& program,
                      const std::vector<std::string>& arguments);

}  // namespace tesk::game
