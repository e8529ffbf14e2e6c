/*
 * Tests how the game folder is chosen, how its path is brought into one form and what can be asked
 * about it. The choice depends on environment variables, which the tests set or unset for a
 * limited scope. Normalizing works on text alone, while canonical_game_root also resolves links on
 * disk.
 */
#include "game/folder/directory.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(GameRootTest, ChoosesByVariableThenAbsoluteSettingThenDefault) {
  // Unset so that values from the machine running the test cannot change the default folder.
  ScopedEnv profile("USERPROFILE", nullptr);
  ScopedEnv appdata("APPDATA", nullptr);
  ScopedEnv home("HOME", "/home/player");
  struct Case {
    const char* env;
    const char* setting;
    fs::path expected;
  };
  const fs::path fallback = "/home/player/.teskclient-orvik";
  // In the first case the blanks are trimmed, then x/.. is folded away, which leaves /games/y. A
  // variable wins even with a relative path, whereas a relative setting falls back to the default.
  const Case cases[] = {
      {"  /games/x/../y/  ", "/elsewhere", "/games/y"},
      {"games/./x", "/elsewhere", "games/x"},  // relative stays relative
      {"   ", "/srv/./tesk/", "/srv/tesk"},    // blank counts as unset
      {nullptr, " \t/srv/game\n", "/srv/game"},
      {nullptr, "games/x", fallback},  // a relative setting is ignored
      {nullptr, "   ", fallback},
      {nullptr, "", fallback},
  };
  for (const auto& c : cases) {
    ScopedEnv forced("TESK_GAME_ROOT", c.env);
    core::Config config;
    config.gameRoot = c.setting;
    core::Guarded<core::Config> guarded(core::LockRank::Settings, config);
    EXPECT_EQ(game_root(guarded), c.expected) << (c.env ? c.env : "(unset)") << " | " << c.setting;
  }
  // HOME is still set here, so this shows that APPDATA comes first.
  ScopedEnv roaming("APPDATA", "/appdata/roaming");
  EXPECT_EQ(default_game_root(), fs::path("/appdata/roaming/.teskclient-orvik"));
}

// None of these paths need exist. Extra ".." parts at the start are dropped, for absolute and
// relative paths alike, and a path that cancels itself out becomes empty.
TEST(NormalizePathTest, IsTextual) {
  const std::pair<const char*, const char*> cases[] = {
      {"/games/./x/../y/", "/games/y"},
      {"/../x", "/x"},
      {"a/../../b", "b"},
      {"//srv///x", "/srv/x"},
      {"/", "/"},
      {"./", ""},
      {"x/..", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), fs::path(out)) << in;
}

TEST(CanonicalGameRootTest, OneTextForEverySpellingOfAFolder) {
  TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected paths start from its
  // resolved form.
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(base / "real" / "R");
  fs::create_directory_symlink(base / "real", base / "link");
  const fs::path expected = base / "real" / "R";
  for (const fs::path& spelling :
       {expected, fs::path(expected.string() + "/"), base / "link" / "R", base / "real" / "x" / ".." / "R"}) {
    EXPECT_EQ(canonical_game_root(spelling), expected) << spelling;
  }
  // Components that do not exist yet are kept as written, below the resolved part.
  EXPECT_EQ(canonical_game_root(base / "link" / "New" / "Deeper"), base / "real" / "New" / "Deeper");
}

TEST(GameFolderQueriesTest, EmptyInstalledAndSpace) {
  TempDir dir;
  const fs::path root = dir / "R";
  EXPECT_EQ(folder_is_empty(root), true);  // missing
  fs::create_directory(root);
  EXPECT_EQ(folder_is_empty(root), true);
  EXPECT_FALSE(game_installed(root));

  test::write_file(root / "minecraft" / "TeskClient_special.jar", "jar");
  EXPECT_EQ(folder_is_empty(root), false);
  EXPECT_EQ(folder_is_empty(root / "minecraft" / "TeskClient_special.jar"), false);  // a file
  EXPECT_TRUE(game_installed(root));

  // The receipt alone also counts; a folder in the jar's place does not.
  const fs::path other = dir / "O";
  // A folder with the jar's exact name, to show that only a regular file counts.
  fs::create_directories(other / "minecraft" / "TeskClient_special.jar");
  EXPECT_FALSE(game_installed(other));
  test::write_file(other / ".launcher" / "installed-manifest.json", "{}");
  EXPECT_TRUE(game_installed(other));

  // Free space of a folder that does not exist yet is that of its nearest ancestor.
  const auto space = available_space(root / "not" / "yet");
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(*space, 0U);
  // No ancestor is found for this relative path, so there is no value, not even the space of the
  // working folder.
  EXPECT_EQ(available_space("relative-that-does-not-exist"), std::nullopt);
}

}  // namespace
}  // namespace tesk::game
