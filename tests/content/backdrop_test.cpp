/*
 * Checks how a picture becomes the launcher's backdrop, is shown as a data URL and is cleared
 * again. Most tests send commands through the dispatcher and then compare both the reply and the
 * files left in the backdrop folder. The picture is kept there as a file with the stem photo,
 * whose extension decides the type in the URL, so a change of type means a new file and the
 * removal of the old one. The last test calls the functions directly and kills a process in the
 * middle of such changes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "content/backdrop/backdrop.h"
#include "core/text.h"
#include "support/command_fixture.h"

namespace tesk::content {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class BackdropTest : public test::CommandFixture {
 protected:
  // Members are set up in this order: game_env needs the finished path in game, and the folders
  // below build on it too.
  fs::path game = dir_ / "G";
  test::ScopedEnv game_env{"TESK_GAME_ROOT", game.c_str()};
  fs::path folder = data() / "backdrop";
  fs::path shots = game / "game" / "screenshots";

  // Writes the value out and parses it again, so that it compares as plain json.
  json answer(const core::Reply& reply) { return json::parse(value_of(reply).dump()); }
  json error(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body);
  }
  // A missing folder gives an empty list, not an exception. The names are sorted because a
  // directory has no fixed order.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }
  static std::string url(std::string_view mime, std::string_view bytes) {
    return "data:" + std::string(mime) + ";base64," + core::base64_encode(bytes);
  }
};

TEST_F(BackdropTest, NoFolderMeansNoBackdrop) {
  EXPECT_EQ(answer(call("backdrop_image")), nullptr);
  EXPECT_EQ(answer(call("backdrop_clear")), nullptr);
}

TEST_F(BackdropTest, AScreenshotBecomesThePhotoAndReplacesTheOldOne) {
  test::write_file(folder / "photo.png", "old");
  test::write_file(folder / "notes.txt", "kept");
  test::write_file(shots / "a.JPEG", "new");
  EXPECT_EQ(answer(call("backdrop_set", {{"path", (shots / "a.JPEG").string()}})), url("image/jpeg", "new"));
  EXPECT_EQ(files(), (std::vector<std::string>{"notes.txt", "photo.jpeg"}));
  EXPECT_EQ(answer(call("backdrop_image")), url("image/jpeg", "new"));
  // Outside the screenshot folders, even when the file exists.
  test::write_file(game / "elsewhere.png", "x");
  EXPECT_EQ(error(call("backdrop_set", {{"path", (game / "elsewhere.png").string()}})),
            json::parse(R"({"code":"shot.gone","detail":null})"));
}

TEST_F(BackdropTest, TheDialogPicksAnyPictureAndACancelChangesNothing) {
  test::write_file(folder / "photo.png", "old");
  // No answer was set for the dialog, which counts as a cancel. A missing path and a null path
  // both lead to the dialog.
  EXPECT_EQ(answer(call("backdrop_set", json::object())), nullptr);
  EXPECT_EQ(files(), std::vector<std::string>{"photo.png"});
  const auto asked = app_.dialogs.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, platform::FileDialogRequest::Kind::Open);
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].name, "Image");
  EXPECT_EQ(asked[0].filters[0].patterns, (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg", "*.webp"}));

  test::write_file(dir_ / "pick" / "Wall.WEBP", "webp");
  app_.dialogs.set_answer(dir_ / "pick" / "Wall.WEBP");
  EXPECT_EQ(answer(call("backdrop_set", {{"path", nullptr}})), url("image/webp", "webp"));
  EXPECT_EQ(files(), std::vector<std::string>{"photo.webp"});
}

TEST_F(BackdropTest, RefusalsChangeNothing) {
  test::write_file(folder / "photo.png", "old");
  // Checks the folder after each refusal too, since the old photo must outlast them all.
  const auto refuse = [&](const fs::path& picked, std::string_view code) {
    app_.dialogs.set_answer(picked);
    EXPECT_EQ(error(call("backdrop_set", {{"path", nullptr}})), json({{"code", code}, {"detail", nullptr}})) << picked;
    EXPECT_EQ(files(), std::vector<std::string>{"photo.png"});
  };
  test::write_file(dir_ / "p.gif", "gif");
  test::write_file(dir_ / "noext", "x");
  // One byte over the limit of 24 MiB, which is 25,165,824 bytes; the file of exactly that size
  // further down is accepted.
  test::write_file(dir_ / "big.png", std::string(25'165'825, 'b'));
  refuse(dir_ / "p.gif", "shot.unreadable");
  refuse(dir_ / "noext", "shot.unreadable");
  refuse(dir_ / "missing.png", "shot.gone");
  refuse(dir_ / "big.png", "shot.tooLarge");
  test::write_file(dir_ / "exact.png", std::string(25'165'824, 'e'));
  app_.dialogs.set_answer(dir_ / "exact.png");
  EXPECT_EQ(call("backdrop_set", json::object()).kind, core::Reply::Kind::Value);
}

// The old photo may be removed only once the new one is in place. Done the other way round, this
// failure would leave no backdrop.
TEST_F(BackdropTest, AFailedWriteKeepsTheOldPhoto) {
  test::write_file(folder / "photo.jpg", "old");
  // The new picture cannot be written: its place is taken by a folder.
  fs::create_directories(folder / "photo.png" / "inside");
  test::write_file(dir_ / "new.png", "new");
  app_.dialogs.set_answer(dir_ / "new.png");
  const auto failed = error(call("backdrop_set", json::object()));
  EXPECT_EQ(failed["code"], "shot.unreadable");
  // The text comes from the failed write, so only its type is checked.
  EXPECT_TRUE(failed["detail"].is_string());
  EXPECT_EQ(answer(call("backdrop_image")), url("image/jpeg", "old"));
}

// The stem must be photo in small letters, so Photo.png is neither shown nor cleared. A missing or
// unlisted extension is shown as image/png, even for the gif.
TEST_F(BackdropTest, AnyPhotoStemCountsAndIsCleared) {
  test::write_file(folder / "photo", "bare");
  EXPECT_EQ(answer(call("backdrop_image")), url("image/png", "bare"));
  fs::remove(folder / "photo");
  test::write_file(folder / "photo.gif", "gif");
  test::write_file(folder / "Photo.png", "other case");
  EXPECT_EQ(answer(call("backdrop_image")), url("image/png", "gif"));
  EXPECT_EQ(answer(call("backdrop_clear")), nullptr);
  EXPECT_EQ(files(), std::vector<std::string>{"Photo.png"});
  EXPECT_EQ(answer(call("backdrop_image")), nullptr);
}

// A change cut short at any moment leaves the old backdrop or the new one.
TEST_F(BackdropTest, SurvivesTheChangeBeingKilledAtAnyMoment) {
  // Each picture is paired with its whole URL, so a partly written file would match neither. The
  // different extensions make every change both write a file and remove one.
  const std::vector<std::pair<fs::path, std::string>> pictures = {
      {shots / "a.png", url("image/png", std::string(200'000, 'a'))},
      {shots / "b.jpg", url("image/jpeg", std::string(200'000, 'b'))}};
  test::write_file(pictures[0].first, std::string(200'000, 'a'));
  test::write_file(pictures[1].first, std::string(200'000, 'b'));
  ASSERT_TRUE(set_backdrop(pictures[0].first).has_value());
  // The fixed seed gives the same delays on each run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  for (int round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Starts with the second picture and alternates for ever, so the child never returns into
      // the test framework.
      for (std::size_t i = 1;; ++i) (void)set_backdrop(pictures[i % 2].first);
    }
    // Between 0.5 and 4.5 milliseconds, so that the kill falls at a different point of the change
    // from round to round.
    usleep(static_cast<useconds_t>(500 + delay_us(random)));
    kill(child, SIGKILL);
    // Waits until the child is really gone, so that nothing changes the folder during the read.
    waitpid(child, nullptr, 0);
    const auto shown = read_backdrop();
    ASSERT_TRUE(shown.has_value()) << "the backdrop was lost in round " << round;
    ASSERT_TRUE(*shown == pictures[0].second || *shown == pictures[1].second) << "round " << round;
  }
}

}  // namespace
}  // namespace tesk::content
