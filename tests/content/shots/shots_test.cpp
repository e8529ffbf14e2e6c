/*
 * Checks how pictures are gathered from the two screenshot folders under a root: which names
 * count, their order, the earliest time asked for, the cap on the list and the conversion of file
 * times. The fixture writes small files with chosen last-write times into a temporary directory
 * and builds the Shot expected for each, so the tests can compare whole lists. The time conversion
 * and the name check are also tested alone, without files.
 */
#include "content/shots/shots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tesk::content::shots {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SystemTime = std::chrono::system_clock::time_point;

// 2023-11-14T22:13:20Z
const SystemTime kBase = SystemTime(1'700'000'000s);

// Drops the part below a millisecond, so kBase + 2s + 999us gives the same value as kBase + 2s. A
// negative count would wrap in the unsigned cast, so callers pass times from 1970 on.
std::uint64_t unix_ms(SystemTime time) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

class ShotsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // The members are initialised in the order they are declared: root needs dir, and both folders
  // need root.
  fs::path root = dir.path() / "R";
  fs::path tesk_folder = root / "game" / "tesk" / "screenshots";
  fs::path game_folder = root / "game" / "screenshots";

  // A file of `size` bytes last written at `time`.
  fs::path picture(const fs::path& folder, const std::string& name, SystemTime time, std::size_t size = 3) {
    const fs::path path = folder / name;
    test::write_file(path, std::string(size, 'x'));
    // The time is set after the write, because writing would move it to now.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(time));
    return path;
  }

  static Shot shot(const fs::path& path, SystemTime time, std::uint64_t bytes = 3) {
    return {path.string(), path.filename().string(), unix_ms(time), bytes};
  }
};

TEST_F(ShotsTest, FoldersAreTheTeskOneThenTheGameOne) {
  const auto folders = screenshot_folders("/games/R");
  EXPECT_EQ(folders[0], fs::path("/games/R/game/tesk/screenshots"));
  EXPECT_EQ(folders[1], fs::path("/games/R/game/screenshots"));
}

TEST_F(ShotsTest, MissingFoldersGiveAnEmptyList) {
  EXPECT_TRUE(list_screenshots(root).empty());
  fs::create_directories(game_folder);
  EXPECT_TRUE(list_screenshots(root).empty());
}

TEST_F(ShotsTest, ListsPicturesNewestFirstWithTheTeskFolderFirstOnTies) {
  const auto a = picture(tesk_folder, "a.png", kBase + 1s, 10);
  const auto b = picture(tesk_folder, "B.JPG", kBase + 3s, 20);
  const auto c = picture(tesk_folder, "c.jpeg", kBase + 2s + 999us, 30);
  const auto d = picture(game_folder, "d.png", kBase + 3s, 40);
  const auto e = picture(game_folder, "e.PnG", kBase + 500ms, 50);
  // Not screenshots: other types, no extension, a name that only starts with
  // a dot, a folder and a link with picture names.
  picture(game_folder, "f.webp", kBase + 9s);
  // These files are 9 s past kBase, newer than each real picture, so one let through would head
  // the list.
  picture(game_folder, "g.txt", kBase + 9s);
  picture(game_folder, "h", kBase + 9s);
  picture(game_folder, ".png", kBase + 9s);
  picture(game_folder, "i.png.bak", kBase + 9s);
  fs::create_directories(game_folder / "folder.png");
  fs::create_symlink(a, game_folder / "link.png");

  const std::vector<Shot> expected = {
      shot(b, kBase + 3s, 20), shot(d, kBase + 3s, 40),    shot(c, kBase + 2s + 999us, 30),
      shot(a, kBase + 1s, 10), shot(e, kBase + 500ms, 50),
  };
  EXPECT_EQ(list_screenshots(root), expected);
}

TEST_F(ShotsTest, SinceKeepsFilesWrittenAtOrAfterTheInstant) {
  // The instant lies 5.123456789 s after kBase and before.png 100 ns earlier. Both fall in
  // millisecond 5123, so comparing whole milliseconds would keep before.png too.
  const SystemTime since = kBase + 5s + 123456789ns;
  const auto at = picture(game_folder, "at.png", since);
  picture(game_folder, "before.png", since - 100ns);
  const auto later = picture(tesk_folder, "later.jpg", since + 1s);

  EXPECT_EQ(list_screenshots(root, since), (std::vector<Shot>{shot(later, since + 1s), shot(at, since)}));
  EXPECT_EQ(list_screenshots(root).size(), 3U);
}

TEST_F(ShotsTest, KeepsTheSixHundredNewest) {
  // Files 0 to 600 are one second apart, even numbers in one folder and odd ones in the other. The
  // cut must therefore follow the merge: only 0.png, the oldest, drops out and 1.png comes last.
  for (int i = 0; i < 601; ++i)
    picture(i % 2 == 0 ? tesk_folder : game_folder, std::to_string(i) + ".png", kBase + i * 1s);
  const auto shots = list_screenshots(root);
  ASSERT_EQ(shots.size(), kMaxListedShots);
  EXPECT_EQ(shots.front().name, "600.png");
  EXPECT_EQ(shots.back().name, "1.png");
}

TEST_F(ShotsTest, TimesBefore1970CountAsZero) {
  const SystemTime old = SystemTime(-86'400s * 365);
  const auto path = picture(game_folder, "old.png", old);
  // Makes sure the negative time really reached the disk; otherwise the zero below would prove
  // nothing.
  ASSERT_EQ(std::chrono::file_clock::to_sys(fs::last_write_time(path)), old) << "the file system keeps no such time";
  EXPECT_EQ(list_screenshots(root), std::vector<Shot>{shot(path, SystemTime(0s))});
}

TEST(FiletimeToUnixMsTest, RoundsDownAndStopsAtZero) {
  const auto file_time = [](auto since_epoch) { return std::chrono::file_clock::from_sys(SystemTime(since_epoch)); };
  // 1500999999 ns is 1500.999999 ms, which rounds down to 1500.
  EXPECT_EQ(filetime_to_unix_ms(file_time(1500999999ns)), 1500U);
  EXPECT_EQ(filetime_to_unix_ms(file_time(0ns)), 0U);
  EXPECT_EQ(filetime_to_unix_ms(file_time(-1ns)), 0U);
  EXPECT_EQ(filetime_to_unix_ms(file_time(1'700'000'000'000ms)), 1'700'000'000'000U);
}

TEST(IsScreenshotNameTest, LooksAtTheLastExtensionInAnyAsciiCase) {
  for (const std::string_view name : {"a.png", "a.PNG", "x/y/a.Jpg", "a.jpeg", "a..png", "a.b.JPEG", ".hidden.png"})
    EXPECT_TRUE(is_screenshot_name(name)) << name;
  // A name that is nothing but ".png" has no extension, while ".hidden.png" above has one.
  for (const std::string_view name :
       {"a", ".png", "a.", "a.webp", "a.gif", "a.png.txt", "apng", "a.pn", "a.p\xC3\xA9g"})
    EXPECT_FALSE(is_screenshot_name(name)) << name;
}

}  // namespace
}  // namespace tesk::content::shots
