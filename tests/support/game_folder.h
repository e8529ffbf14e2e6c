#pragma once
// The test game (tests/fakes/test_game): the jar and the small Java runtime the
// build made, the Java arguments that run it, and a game folder laid out with
// both for tests that start the game the way the launcher does.
//
// Needs the compile definitions TESK_TEST_GAME_JAR and TESK_TEST_GAME_RUNTIME
// (tests/CMakeLists.txt sets them for the suites that start the game).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

#if !defined(TESK_TEST_GAME_JAR) || !defined(TESK_TEST_GAME_RUNTIME)
#error "this suite has no test game: add it in tests/CMakeLists.txt"
#endif

namespace tesk::test {

inline constexpr std::string_view kTestGameMainClass = "tesk.testgame.TestGame";

inline std::filesystem::path test_game_jar() { return TESK_TEST_GAME_JAR; }
inline std::filesystem::path test_game_runtime() { return TESK_TEST_GAME_RUNTIME; }
inline std::filesystem::path test_game_java() { return test_game_runtime() / "bin" / "java"; }

// Java arguments that start the built jar with these game commands (see
// TestGame.java), after the given JVM options. Quick to start, no perf files.
inline std::vector<std::string> test_game_arguments(const std::vector<std::string>& commands,
                                                    const std::vector<std::string>& jvm_options = {}) {
  std::vector<std::string> arguments = {"-XX:TieredStopAtLevel=1", "-XX:-UsePerfData"};
  arguments.insert(arguments.end(), jvm_options.begin(), jvm_options.end());
  arguments.insert(arguments.end(), {"-cp", test_game_jar().string(), std::string(kTestGameMainClass)});
  arguments.insert(arguments.end(), commands.begin(), commands.end());
  return arguments;
}

// A game folder the launch accepts: "java" (a copy of the runtime, exec bits
// kept), the two jars in "minecraft" (both the test game, whose
// net.minecraft.launchwrapper.Launch runs it) and the folders the game uses.
inline void lay_out_game_folder(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "minecraft");
  for (const char* folder : {"natives", "assets", "game"}) fs::create_directories(root / folder);
  fs::copy(test_game_runtime(), root / "java", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy_file(test_game_jar(), root / "minecraft" / "1.8.9.jar", fs::copy_options::overwrite_existing);
  fs::copy_file(test_game_jar(), root / "minecraft" / "TeskClient_special.jar", fs::copy_options::overwrite_existing);
}

// What the game does when the launcher starts it with the real game's
// arguments: the commands, one per line, in "test-game.txt" in its working
// folder (the game folder's root).
inline void write_test_game_script(const std::filesystem::path& root, const std::vector<std::string>& commands) {
  std::string script;
  for (const auto& command : commands) script += command + "\n";
  write_file(root / "test-game.txt", script);
}

}  // namespace tesk::test
