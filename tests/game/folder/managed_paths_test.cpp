/*
 * Checks how a manifest's path text becomes a place below the game root, and how that place is
 * then judged on disk. The check_manifest_path tests need only text, with roots that need not
 * exist, while classify_game_path and guard_game_path look at real files and links in a temporary
 * folder. The guard lets a missing path pass and turns a redirected or blocked one into an
 * UnsafePath error. The last test covers the prefix check on folder names.
 */
#include <gtest/gtest.h>

#include "game/folder/directory.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEscapes = "Manifest path escapes the game root: ";
constexpr std::string_view kPersonal = "Manifest cannot update personal game data: ";

TEST(CheckManifestPathTest, AcceptsOnlyManagedPathsInsideTheRoot) {
  const fs::path root = "/games/R";
  struct Case {
    // A std::string with a given length, because one case holds a NUL byte: with length 23 the
    // bytes after the NUL belong to the path too.
    std::string text;
    std::optional<std::string> path;  // accepted: the file under root
    std::string_view message = {};    // refused: the detail before ": <text>"
  };
  // Dots are resolved before the top folder is judged: minecraft/../java/bin/java drops minecraft
  // and is accepted as a java path. In a/../../x the first .. cancels a and the second climbs
  // above the root; ./ and . leave nothing, which counts as escaping too. Case matters, so
  // Minecraft is taken for personal data.
  const Case cases[] = {
      {"minecraft/../java/bin/java", "/games/R/java/bin/java"},
      {"minecraft\\libs\\.\\a.jar", "/games/R/minecraft/libs/a.jar"},
      {"assets//indexes/1.json", "/games/R/assets/indexes/1.json"},
      {"game/tesk/external", "/games/R/game/tesk/external"},
      {"game/tesk/external/tool.bin", "/games/R/game/tesk/external/tool.bin"},
      {"libraries/x/", "/games/R/libraries/x"},
      {"a/../../x", std::nullopt, kEscapes},
      {"../x", std::nullopt, kEscapes},
      {"./", std::nullopt, kEscapes},
      {".", std::nullopt, kEscapes},
      {"/minecraft/x", std::nullopt, kEscapes},
      {"C:/x", std::nullopt, kEscapes},
      {"minecraft/a:b", std::nullopt, kEscapes},
      {"\\\\server\\x", std::nullopt, kEscapes},
      {std::string("minecraft/a\0/etc/passwd", 23), std::nullopt, "Manifest path contains a control character: "},
      {"minecraft/a\tb", std::nullopt, "Manifest path contains a control character: "},
      {"game/tesk/other/x", std::nullopt, kPersonal},
      {"game/options.txt", std::nullopt, kPersonal},
      {"game/tesk", std::nullopt, kPersonal},
      {"Minecraft/x.jar", std::nullopt, kPersonal},
      {"saves/world/level.dat", std::nullopt, kPersonal},
      {"   ", std::nullopt, "Manifest contains an empty path: "},
      {"", std::nullopt, "Manifest contains an empty path: "},
  };
  for (const auto& c : cases) {
    const auto result = check_manifest_path(root, c.text);
    if (c.path) {
      ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error().detail;
      EXPECT_EQ(*result, fs::path(*c.path)) << c.text;
    } else {
      ASSERT_FALSE(result.has_value()) << c.text << " -> " << *result;
      EXPECT_EQ(result.error().kind, GameErrorKind::ManifestInvalid) << c.text;
      EXPECT_EQ(result.error().detail, std::string(c.message) + c.text) << c.text;
    }
  }
}

// The resolved path is built as text: it must be what appending the parts gives.
TEST(CheckManifestPathTest, JoinsAsAppendingThePartsWould) {
  // The root is kept as spelled: /games/./R/. must give /games/./R/./minecraft/libs/a.jar, and the
  // empty root gives a relative path. Only the manifest's part is normalised.
  for (const fs::path root : {"/games/R", "/games/R/", "games/R", "", "/", "/games/./R/."}) {
    const fs::path appended = root / "minecraft" / "libs" / "a.jar";
    const auto resolved = check_manifest_path(root, "minecraft\\libs/./a.jar");
    ASSERT_TRUE(resolved.has_value()) << root;
    // native() compares the characters. Comparing fs::path objects goes part by part, so a doubled
    // separator after /games/R/ would pass unnoticed.
    EXPECT_EQ(resolved->native(), appended.native()) << root;
    EXPECT_EQ(check_manifest_path_text(root, "minecraft\\libs/./a.jar"), appended.native()) << root;
  }
}

TEST(CheckManifestPathTest, RelativeFormIsOneSpelling) {
  EXPECT_EQ(manifest_relative_path("/games/R", "minecraft\\x/./y"), "minecraft/x/y");
  EXPECT_EQ(manifest_relative_path("/games/R", "natives/a/../b.so"), "natives/b.so");
  // A path that the check refuses has no relative form either.
  EXPECT_FALSE(manifest_relative_path("/games/R", "game/x").has_value());
}

TEST(ClassifyGamePathTest, LinksAndWrongKindsOnTheWayAreRefused) {
  test::TempDir dir;
  const fs::path root = dir / "R";
  fs::create_directories(root / "minecraft" / "libs");
  fs::create_directories(dir / "outside");
  test::write_file(root / "minecraft" / "client.jar", "jar");
  test::write_file(root / "minecraft" / "file", "x");
  // The link's target is a real folder, so libraries looks normal unless the link itself is
  // examined.
  fs::create_directory_symlink(dir / "outside", root / "libraries");
  fs::create_symlink(root / "minecraft" / "client.jar", root / "minecraft" / "linked.jar");
  fs::create_directories(root / "assets" / "folder.json");

  struct Case {
    fs::path path;
    PathState expected;
  };
  const Case cases[] = {
      {root / "minecraft" / "client.jar", PathState::Fine},
      {root / "minecraft" / "new.jar", PathState::Missing},
      {root / "natives" / "x" / "y.so", PathState::Missing},
      {root / "libraries" / "a.jar", PathState::Redirected},       // parent is a link
      {root / "minecraft" / "linked.jar", PathState::Redirected},  // the file is a link
      {root / "assets" / "folder.json", PathState::Blocked},       // a folder where the file goes
      {root / "minecraft" / "file" / "x", PathState::Blocked},     // a file where a folder goes
      {root, PathState::Fine},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_game_path(root, c.path), c.expected) << c.path;

  // A root that does not exist yet makes a path below it missing, not an error.
  EXPECT_EQ(classify_game_path(dir / "none", dir / "none" / "java"), PathState::Missing);
  EXPECT_FALSE(classify_game_path(root, dir / "outside" / "x").has_value());  // not under the root

  // A root reached through a link is followed: links below it are what matters.
  fs::create_directory_symlink(root, dir / "R-link");
  EXPECT_EQ(classify_game_path(dir / "R-link", dir / "R-link" / "minecraft" / "client.jar"), PathState::Fine);
  // A root link that leads nowhere is Blocked, unlike a root that is simply absent.
  fs::create_directory_symlink(dir / "gone", dir / "R-dangling");
  EXPECT_EQ(classify_game_path(dir / "R-dangling", dir / "R-dangling" / "java"), PathState::Blocked);
}

TEST(ClassifyGamePathTest, GuardTurnsStatesIntoUnsafePath) {
  test::TempDir dir;
  const fs::path root = dir / "R";
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(root / "java");
  fs::create_directory_symlink(dir / "elsewhere", root / "java" / "bin");

  // java/lib/x does not exist. Missing has to pass the guard, or no new file could be created.
  EXPECT_TRUE(guard_game_path(root, root / "java" / "lib" / "x").has_value());
  const auto redirected = guard_game_path(root, root / "java" / "bin" / "java");
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error(),
            GameError::text(GameErrorKind::UnsafePath,
                            "Refusing to use a redirected game path: " + (root / "java" / "bin" / "java").string()));
  // The folder java is fine as a parent of other paths, but asked about as a file's own place it
  // is blocked.
  const auto blocked = guard_game_path(root, root / "java");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().detail, "Refusing to use a blocked game path: " + (root / "java").string());
  // A path outside the root has no state at all, so the guard answers Io here, not UnsafePath.
  EXPECT_EQ(guard_game_path(root, dir / "elsewhere").error().kind, GameErrorKind::Io);
}

// /r/javafx/x starts with the text /r/java, but the next character is f and not a separator. The
// folder is not below itself, case counts, and both slash and backslash separate.
TEST(IsUnderFolderTest, NeedsASeparatorAfterTheFolder) {
  EXPECT_TRUE(is_under_folder("/r/java/bin", "/r/java"));
  EXPECT_TRUE(is_under_folder("C:\\r\\java\\bin", "C:\\r\\java"));
  EXPECT_FALSE(is_under_folder("/r/javafx/x", "/r/java"));
  EXPECT_FALSE(is_under_folder("/r/java", "/r/java"));
  EXPECT_FALSE(is_under_folder("/r/Java/x", "/r/java"));
  EXPECT_TRUE(any_under_folders({"/x/y", "/r/b/z"}, "/r/a", "/r/b"));
  // /r/ab only shares its first characters with /r/a, and /r/b is the folder itself.
  EXPECT_FALSE(any_under_folders({"/r/ab", "/r/b"}, "/r/a", "/r/b"));
}

}  // namespace
}  // namespace tesk::game
