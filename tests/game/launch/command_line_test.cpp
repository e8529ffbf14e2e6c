/*
 * Checks how a game start becomes an argument vector, how that vector is written to the log, and
 * what the game folder must hold beforehand. Folders come from game_paths and choices from
 * launch_options; build_game_command joins them with an account, and the resulting vector goes on
 * to command_log_line or log_game_command. Arguments stay separate strings without shell quoting,
 * so quotes and the token mask belong to the text form alone. The layout tests work on real files
 * in a temporary folder.
 */
#include "game/launch/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The blank in the folder name matters: it has to stay inside a single argument of the vector, and
// it makes the text form add quotes.
const fs::path kRoot = "/games/Tesk R";

// The UUID carries dashes so that their removal can be seen, and the two tokens differ so that a
// refresh token in the access token's place would show.
accounts::Account microsoft_account() {
  return {.name = "Steve",
          .uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
          .refreshToken = "refresh-secret",
          .accessToken = "access-secret",
          .kind = accounts::AccountKind::Microsoft};
}

accounts::Account offline_account() {
  return {.name = "Alex", .uuid = "0", .refreshToken = "0", .accessToken = "0", .kind = accounts::AccountKind::Offline};
}

TEST(GamePathsTest, NamesTheFoldersAndTheJavaProgram) {
  const auto paths = game_paths("/games/R");
  EXPECT_EQ(paths, (GamePaths{"/games/R/minecraft", "/games/R/natives", "/games/R/assets", "/games/R/game",
                              "/games/R/java/bin/java"}));
}

TEST(BuildGameCommandTest, EveryOptionSetGivesTheWholeVectorInOrder) {
  core::Config config = core::default_config();
  config.memoryGb = 4;
  // The memory setting wins over the player's own -Xmx12G, which is dropped from the result. The
  // quotes group "-Dgreeting=a b" into one argument and are then removed.
  config.jvmArgs = "-XX:+UseG1GC -Xmx12G \"-Dgreeting=a b\"";
  config.windowWidth = 1280;
  config.windowHeight = 720;
  config.fullscreen = true;
  config.gameWindowTitle = "My Game";
  const auto options = launch_options(config, content::servers::ResolvedServer{"mc.example.org", 25570});
  // The list is deliberately not in alphabetical order: the class path keeps the order it is given
  // and puts the two jars of the minecraft folder after the libraries.
  const std::vector<fs::path> libraries = {kRoot / "libraries/b/b.jar", kRoot / "libraries/a/a.jar"};

  const Args expected = {
      "-Xmx4G",
      "-Xms4G",
      "-Dtesk.launcher.account=true",
      "-Dtesk.external.managed=true",
      "-XX:+UseG1GC",
      "-Dgreeting=a b",
      "-Dfml.ignorePatchDiscrepancies=true",
      "-Dfml.ignoreInvalidMinecraftCertificates=true",
      "-Djava.library.path=/games/Tesk R/natives",
      "-cp",
      "/games/Tesk R/libraries/b/b.jar:/games/Tesk R/libraries/a/a.jar:/games/Tesk R/minecraft/1.8.9.jar:"
      "/games/Tesk R/minecraft/TeskClient_special.jar",
      "net.minecraft.launchwrapper.Launch",
      "--accessToken",
      "access-secret",
      "--version",
      "1.8.9",
      "--username",
      "Steve",
      "--uuid",
      "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
      "--gameDir",
      "/games/Tesk R/game",
      "--assetsDir",
      "/games/Tesk R/assets",
      "--assetIndex",
      "1.8",
      "--tweakClass",
      "me.ardenfell.tesk.injection.mixin.TeskTweaker",
      "--width",
      "1280",
      "--height",
      "720",
      "--fullscreen",
      "--server",
      "mc.example.org",
      "--port",
      "25570",
      "--windowTitle",
      "My Game",
  };
  // The true stands for managed tools and adds -Dtesk.external.managed=true right after the
  // account property; the next test passes false and the property is absent.
  EXPECT_EQ(build_game_command(game_paths(kRoot), microsoft_account(), options, true, libraries), expected);
}

TEST(BuildGameCommandTest, OptionsLeftUnsetAddNothing) {
  core::Config config = core::default_config();
  config.memoryGb = 2;
  config.windowWidth = 1280;  // without a height: the game's own size
  config.windowHeight = 0;
  // With an empty library list the class path starts at 1.8.9.jar, without a leading colon, which
  // Java would read as the current directory.
  const auto args =
      build_game_command(game_paths("/g"), offline_account(), launch_options(config, std::nullopt), false, {});
  const Args expected = {
      "-Xmx2G",
      "-Xms2G",
      "-Dtesk.launcher.account=true",
      "-Dfml.ignorePatchDiscrepancies=true",
      "-Dfml.ignoreInvalidMinecraftCertificates=true",
      "-Djava.library.path=/g/natives",
      "-cp",
      "/g/minecraft/1.8.9.jar:/g/minecraft/TeskClient_special.jar",
      "net.minecraft.launchwrapper.Launch",
      "--accessToken",
      "0",
      "--version",
      "1.8.9",
      "--username",
      "Alex",
      "--uuid",
      "0",
      "--gameDir",
      "/g/game",
      "--assetsDir",
      "/g/assets",
      "--assetIndex",
      "1.8",
      "--tweakClass",
      "me.ardenfell.tesk.injection.mixin.TeskTweaker",
  };
  EXPECT_EQ(args, expected);
}

TEST(BuildGameCommandTest, PlayerOptionsFollowTheAccountPropertyWithoutManagedTools) {
  LaunchOptions options;
  options.jvm_options = {"-XX:+UseZGC", "-Dx=1"};
  const auto args = build_game_command(game_paths("/g"), microsoft_account(), options, false, {});
  // Guards the iterators below: begin() + 6 would be invalid on a shorter vector. The slice skips
  // -Xmx and -Xms and takes items 2 to 5.
  ASSERT_GE(args.size(), 6U);
  EXPECT_EQ(Args(args.begin() + 2, args.begin() + 6),
            (Args{"-Dtesk.launcher.account=true", "-XX:+UseZGC", "-Dx=1", "-Dfml.ignorePatchDiscrepancies=true"}));
}

TEST(BuildGameCommandTest, MissingTokenAndUuidBecomeZero) {
  auto account = microsoft_account();
  // An empty UUID, a plain zero and one made of dashes alone all end as "0". The last is the
  // subtle case, since "--" becomes empty only once its dashes are removed.
  for (const std::string_view uuid : {"", "0", "--"}) {
    account.uuid = uuid;
    account.accessToken = "";
    const auto args = build_game_command(game_paths("/g"), account, {}, false, {});
    const auto at = [&](std::string_view option) {
      const auto found = std::find(args.begin(), args.end(), option);
      return found == args.end() || found + 1 == args.end() ? std::string("<none>") : *(found + 1);
    };
    EXPECT_EQ(at("--accessToken"), "0") << uuid;
    EXPECT_EQ(at("--uuid"), "0") << uuid;
  }
}

TEST(FormatCommandLineTest, QuotesItemsWithBlanksAndMasksTheToken) {
  const auto paths = game_paths(kRoot);
  // Items with a space get quotes, and quotes inside them a backslash. An item without a space is
  // left as it is, even with a quote or a tab in it, and an empty one leaves two spaces in a row.
  // The item after --accessToken becomes *** before quoting is considered, so "access secret" gets
  // no quotes; the option's name is matched by case, so --accesstoken hides nothing.
  const Args args = {"-Djava.library.path=/games/Tesk R/natives",
                     "-Dgreeting=say \"hi\"",
                     "plain\"quote",
                     "",
                     "tab\there",
                     "--accessToken",
                     "access secret",
                     "--accesstoken",
                     "kept",
                     "--windowTitle",
                     "My Game"};
  EXPECT_EQ(format_command_line(paths.java, args),
            "/games/Tesk R/java/bin/java \"-Djava.library.path=/games/Tesk R/natives\" \"-Dgreeting=say \\\"hi\\\"\" "
            "plain\"quote  tab\there --accessToken *** --accesstoken kept --windowTitle \"My Game\"");
}

TEST(FormatCommandLineTest, AnOfflineZeroTokenIsMaskedToo) {
  const auto paths = game_paths("/g");
  // Default options give 2 GB of memory. Token and UUID are both "0" here, yet just the token is
  // masked: the mask goes by the item's place after --accessToken and not by its value.
  const auto args = build_game_command(paths, offline_account(), {}, false, {});
  const std::string line = command_log_line(paths.java, args);
  EXPECT_TRUE(line.starts_with("CMD /g/java/bin/java -Xmx2G -Xms2G ")) << line;
  EXPECT_NE(line.find(" --accessToken *** --version "), std::string::npos) << line;
  EXPECT_NE(line.find(" --uuid 0 "), std::string::npos) << line;
}

TEST(FormatCommandLineTest, TheLoggedLineNeverCarriesTheToken) {
  test::TempDir dir;
  test::ScopedEnv data{"TESK_DATA_ROOT", (dir / "data").c_str()};
  test::RecordingApp app;
  core::Guarded<LaunchState> launch{core::LockRank::Launch};
  const auto paths = game_paths(kRoot);
  LaunchOptions options;
  options.title = "Tesk";
  const auto args = build_game_command(paths, microsoft_account(), options, false, {});

  // No secret has been registered with the launch state, so the mask must already come from the
  // option's name.
  log_game_command(app, launch, paths.java, args);
  const auto ring = launch.with([](LaunchState& state) { return state.ring; });
  ASSERT_EQ(ring.size(), 1U);
  EXPECT_EQ(ring[0].cls, LogClass::Command);
  EXPECT_EQ(ring[0].text, command_log_line(paths.java, args));
  EXPECT_NE(ring[0].text.find("--accessToken *** "), std::string::npos);
  // The page receives the line as an event too, so the payloads are searched as well as the ring.
  for (const auto& [name, payload] : app.sink.events()) EXPECT_EQ(payload.find("access-secret"), std::string::npos);
}

class CheckGameLayoutTest : public ::testing::Test {
 protected:
  // The declaration order counts: root is built from dir and paths from root, and members are
  // initialised in this order.
  test::TempDir dir;
  fs::path root = dir.path() / "R";
  GamePaths paths = game_paths(root);
};

TEST_F(CheckGameLayoutTest, CreatesTheFoldersThenWantsBothJarsAndJava) {
  // The folders are made before any file is looked for, so they exist afterwards although the
  // check itself fails.
  EXPECT_EQ(check_game_layout(paths), std::unexpected(core::error_text("launch.missingFile", "1.8.9.jar")));
  for (const auto* folder : {&paths.minecraft, &paths.natives, &paths.assets, &paths.game})
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;

  fs::create_directories(paths.minecraft / "TeskClient_special.jar");  // a folder does not count
  // The jars are checked in a fixed order, so 1.8.9.jar is named first while both are unusable.
  EXPECT_EQ(check_game_layout(paths), std::unexpected(core::error_text("launch.missingFile", "1.8.9.jar")));
  test::write_file(paths.minecraft / "1.8.9.jar", "jar");
  EXPECT_EQ(check_game_layout(paths),
            std::unexpected(core::error_text("launch.missingFile", "TeskClient_special.jar")));

  // The folder has to go first, because a file cannot be written under a name that a folder holds.
  fs::remove(paths.minecraft / "TeskClient_special.jar");
  test::write_file(paths.minecraft / "TeskClient_special.jar", "jar");
  // A missing jar is reported by its bare name, a missing Java program by its full path.
  EXPECT_EQ(check_game_layout(paths),
            std::unexpected(core::error_text("launch.missingJava", (root / "java/bin/java").string())));
  fs::create_directories(paths.java);
  EXPECT_EQ(check_game_layout(paths),
            std::unexpected(core::error_text("launch.missingJava", (root / "java/bin/java").string())));

  fs::remove(paths.java);
  test::write_file(paths.java, "#!/bin/sh\n");
  // The contents play no part in this check: the three letters "jar" are enough for a jar.
  EXPECT_TRUE(check_game_layout(paths).has_value());
}

TEST_F(CheckGameLayoutTest, AFolderThatCannotBeMadeNamesItsPathAndReason) {
  // A plain file under the folder's name makes creating that folder fail.
  test::write_file(paths.natives, "in the way");
  const auto result = check_game_layout(paths);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "launch.missingDir");
  ASSERT_TRUE(result.error().detail.has_value());
  EXPECT_TRUE(result.error().detail->starts_with(paths.natives.string() + ": ")) << *result.error().detail;
  // The 2 is the length of ": ", so a longer detail proves that a reason follows the path.
  EXPECT_GT(result.error().detail->size(), paths.natives.string().size() + 2);
  EXPECT_TRUE(fs::is_directory(paths.minecraft));  // the folders before it were made
  EXPECT_FALSE(fs::exists(paths.assets));          // and none after it
}

}  // namespace
}  // namespace tesk::game
