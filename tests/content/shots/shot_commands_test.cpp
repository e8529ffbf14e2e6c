/*
 * Exercises the screenshot commands: serving a picture as a data URL, listing, revealing,
 * deleting, and making cached thumbnails. The fixture points the game root at its own folder, and
 * the tests put files into the two screenshot folders there, then check the replies and what
 * reached the recording file manager. Separate tests cover the size arithmetic and the resampling
 * underneath. Many pictures are arbitrary bytes, because a whole picture is sent without being
 * decoded; where a PNG thumbnail has to succeed, png_of supplies a really encoded one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "content/shots/pictures.h"
#include "content/shots/png_picture.h"
#include "content/shots/resample.h"
#include "content/shots/thumbnail.h"
#include "core/paths.h"
#include "core/text.h"
#include "support/command_fixture.h"

namespace tesk::content::shots {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An RGBA picture with a gradient, so averages differ from corner values.
std::string png_of(std::uint32_t width, std::uint32_t height) {
  PngPicture picture{width, height, 3 /* RGBA */, 4, 1, {}};
  // Widening to size_t first keeps the product from wrapping at 32 bits.
  picture.samples.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      auto* pixel = &picture.samples[(std::size_t{y} * width + x) * 4];
      // Scales the column to 0..255, so the last of 8 columns gets 7 * 255 / 7 = 255. The max
      // keeps a picture one pixel wide from dividing by zero.
      pixel[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
      pixel[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
      pixel[2] = 128;
      pixel[3] = 255;
    }
  return *encode_png_picture(picture);
}

class ShotCommandsTest : public test::CommandFixture {
 protected:
  // Must stay ahead of game_env, which takes its c_str(): members are initialised in the order of
  // declaration.
  fs::path game = dir_ / "G";
  test::ScopedEnv game_env{"TESK_GAME_ROOT", game.c_str()};
  fs::path tesk_folder = game / "game" / "tesk" / "screenshots";
  fs::path game_folder = game / "game" / "screenshots";

  fs::path put(const fs::path& folder, const std::string& name, const std::string& bytes) {
    test::write_file(folder / name, bytes);
    return folder / name;
  }
  json error(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body);
  }
  std::string text(const core::Reply& reply) { return value_of(reply).get<std::string>(); }
  // The body of a refusal without detail; comparing against it also checks that detail is null.
  static json key(std::string_view code) { return {{"code", code}, {"detail", nullptr}}; }
  // The PNG inside a data URL.
  static PngPicture picture_of(const std::string& url) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_TRUE(url.starts_with(prefix));
    return *decode_png_picture(*core::base64_decode(url.substr(prefix.size())), 1 << 30);
  }
  std::vector<fs::path> thumbs() {
    std::vector<fs::path> out;
    // With an error_code, a missing thumbs folder gives an empty list rather than an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(core::cache_dir() / "thumbs", error)) out.push_back(entry.path());
    return out;
  }
};

TEST_F(ShotCommandsTest, OnlyPicturesDirectlyInTheFoldersAreServed) {
  const auto shot = put(game_folder, "a.png", "png bytes");
  put(game_folder / "sub", "b.png", "x");
  put(game / "game", "c.png", "x");
  put(game_folder, "d.gif", "x");
  fs::create_directories(game_folder / "e.png");
  // Needed for the path through tesk_folder/../.. below: the file system can walk up only from a
  // folder that exists.
  fs::create_directories(tesk_folder);
  const std::string a_url = "data:image/png;base64," + core::base64_encode("png bytes");
  // ".." segments that land in a screenshot folder are fine; the canonical path is used.
  EXPECT_EQ(text(call("shot_full", {{"path", (tesk_folder / ".." / ".." / "screenshots" / "a.png").string()}})), a_url);
  for (const auto& path : {game_folder / "sub" / "b.png", game / "game" / "c.png", game_folder / "d.gif",
                           game_folder / "e.png", game_folder / "gone.png", fs::path("relative.png")})
    EXPECT_EQ(error(call("shot_full", {{"path", path.string()}})), key("shot.gone")) << path;
  // A link inside a folder to a screenshot resolves to the screenshot itself.
  fs::create_symlink(shot, tesk_folder / "alias.png");
  EXPECT_EQ(text(call("shot_full", {{"path", (tesk_folder / "alias.png").string()}})), a_url);
  // A missing argument gets a Text reply, unlike the Error reply for a refused path.
  EXPECT_EQ(call("shot_full", json::object()).kind, core::Reply::Kind::Text);
}

TEST_F(ShotCommandsTest, WholePicturesUpTo24MiBWithTheirMimeType) {
  // The rule on a small bound: a picture of exactly the bound is sent whole.
  const auto exact = put(game_folder, "exact.PNG", std::string(3 * 1024, 'p'));
  // Base64 turns 3 bytes into 4 characters, so 3 * 1024 bytes become 4 * 1024 without padding,
  // after the 22 characters of the data URL prefix.
  EXPECT_EQ(shots::read_picture_data_url(exact, 3 * 1024)->size(), 22 + 4 * 1024u);
  EXPECT_EQ(shots::read_picture_data_url(exact, 3 * 1024 - 1).error().code, "shot.tooLarge");
  // The command's bound is 24 MiB; a larger file is refused by its size, unread.
  EXPECT_EQ(shots::kMaxWholePicture, 24u * 1024 * 1024);
  const auto over = put(game_folder, "over.png", "");
  // Grows the empty file to one byte over the bound without writing 24 MiB of data.
  fs::resize_file(over, shots::kMaxWholePicture + 1);
  const auto photo = put(tesk_folder, "photo.JPG", "jpeg");
  EXPECT_EQ(text(call("shot_full", {{"path", exact.string()}})).size(), 22 + 4 * 1024u);
  EXPECT_EQ(error(call("shot_full", {{"path", over.string()}})), key("shot.tooLarge"));
  EXPECT_EQ(text(call("shot_full", {{"path", photo.string()}})), "data:image/jpeg;base64,anBlZw==");
  const auto listed = value_of(call("shot_list"));
  // The oversized file is listed as well: the bound applies to sending a picture, not to listing
  // it.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(json::parse(listed[0].dump()).size(), 4u);
}

TEST_F(ShotCommandsTest, RevealFolderAndDeleteGoThroughTheDesktop) {
  const auto shot = put(tesk_folder, "a.png", "x");
  EXPECT_EQ(value_of(call("shot_reveal", {{"path", shot.string()}})), nullptr);
  // The file manager is handed the canonical path, which may differ from the one sent in.
  EXPECT_EQ(app_.files.revealed(), std::vector<fs::path>{fs::canonical(shot)});
  EXPECT_EQ(value_of(call("shot_folder")), nullptr);
  ASSERT_EQ(app_.opened.size(), 1u);
  EXPECT_EQ(app_.opened[0], core::file_uri(tesk_folder.native()));

  // The trash reports success but the file stays: not deleted.
  app_.files.set_trash_mode(platform::RecordingFileManager::TrashMode::LeaveFile);
  EXPECT_EQ(error(call("shot_delete", {{"path", shot.string()}})), key("shot.deleteFailed"));
  app_.files.set_trash_mode(platform::RecordingFileManager::TrashMode::Remove);
  EXPECT_EQ(value_of(call("shot_delete", {{"path", shot.string()}})), nullptr);
  EXPECT_EQ(value_of(call("shot_list")), json::array());
  EXPECT_EQ(error(call("shot_delete", {{"path", shot.string()}})), key("shot.gone"));

  const auto other = put(tesk_folder, "b.png", "x");
  // The same failure is reported in two ways: delete answers shot.deleteFailed without the
  // message, while reveal passes it on as detail.
  app_.files.set_failure("no trash here");
  EXPECT_EQ(error(call("shot_delete", {{"path", other.string()}})), key("shot.deleteFailed"));
  EXPECT_EQ(error(call("shot_reveal", {{"path", other.string()}})),
            json::parse(R"({"code":"open.failed","detail":"no trash here"})"));
  EXPECT_TRUE(fs::exists(other));
}

// A name that is not UTF-8 is listed under a path the page can send back.
TEST_F(ShotCommandsTest, ANameThatIsNotUtf8IsShownAndDeleted) {
  // The byte FF cannot occur in UTF-8, so the listed name shows U+FFFD instead. The listed path
  // has to keep enough to lead back to the real file.
  const auto shot = put(tesk_folder, "shot\xFF.png", "png bytes");
  put(tesk_folder, "a%FF.png", "other");  // a real name that looks like the escape
  const auto listed = value_of(call("shot_list"));
  ASSERT_EQ(listed.size(), 2u);
  const auto ours = std::ranges::find_if(listed, [](const json& s) { return s["name"] == "shot\uFFFD.png"; });
  ASSERT_NE(ours, listed.end()) << listed;
  const std::string path = (*ours)["path"];
  EXPECT_EQ(text(call("shot_full", {{"path", path}})), "data:image/png;base64," + core::base64_encode("png bytes"));
  EXPECT_EQ(value_of(call("shot_delete", {{"path", path}})), nullptr);
  EXPECT_FALSE(fs::exists(shot));
  // The file is gone by now, so the folder is canonicalised and the raw name appended.
  EXPECT_EQ(app_.files.trashed(), std::vector<fs::path>{fs::canonical(tesk_folder) / "shot\xFF.png"});
  const auto left = value_of(call("shot_list"));
  ASSERT_EQ(left.size(), 1u);
  // The file really named a%FF.png must survive the round trip too: its listed path has to lead to
  // it and not to a name with the byte FF.
  EXPECT_EQ(text(call("shot_full", {{"path", left[0]["path"]}})),
            "data:image/png;base64," + core::base64_encode("other"));
}

TEST_F(ShotCommandsTest, ShotFolderCreatesTheTeskFolderOrReportsWhyNot) {
  EXPECT_EQ(value_of(call("shot_folder")), nullptr);
  EXPECT_TRUE(fs::is_directory(tesk_folder));
  // A plain file in place of the parent folder makes creating the screenshot folder fail.
  fs::remove_all(game / "game");
  test::write_file(game / "game", "a file where the folder goes");
  EXPECT_EQ(error(call("shot_folder"))["code"], "io");
  // Clears the way again, so that creation works and opening the folder is what fails.
  fs::remove(game / "game");
  app_.open_failure = "no file manager";
  EXPECT_EQ(error(call("shot_folder")), json::parse(R"({"code":"open.failed","detail":"no file manager"})"));
}

TEST(ThumbnailSizeTest, BoxAndRounding) {
  // The expected sizes fit a height of 360 * h / w rounded down, at least 1, and a width worked
  // back from that height, at most 360. For 1920x1080 the height is 202.5, so 202, and the width
  // 202 * 1920 / 1080 = 359.1, so 359. For 1000x1 the height is raised from 0 to 1 and the width
  // held at 360.
  const struct {
    std::uint32_t w, h;
    PictureSize expected;
  } cases[] = {{1920, 1080, {359, 202}}, {100, 50, {360, 180}},    {800, 600, {360, 270}}, {360, 1, {360, 1}},
               {1000, 1, {360, 1}},      {1080, 1920, {360, 640}}, {3000, 1, {360, 1}},    {7, 3, {359, 154}}};
  for (const auto& c : cases) EXPECT_EQ(thumbnail_size(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(ResampleTest, AveragesWhenShrinkingAndBlendsWhenEnlarging) {
  // Two grey pixels across, 0 and 200: shrunk to one they average, enlarged to
  // four they run from one to the other.
  PngPicture two{2, 1, 0 /* grey */, 1, 1, {0, 200}};
  EXPECT_EQ(resample_picture(two, {1, 1}).samples, std::vector<std::uint8_t>{100});
  // The values fit sampling at pixel centres: the four new pixels lie at -0.25, 0.25, 0.75 and
  // 1.25 in the source, so the outer two take the edge values and the inner two blend to 50 and
  // 150.
  EXPECT_EQ(resample_picture(two, {4, 1}).samples, (std::vector<std::uint8_t>{0, 50, 150, 200}));
  PngPicture wide{4, 2, 0, 1, 2, {}};  // 16-bit samples keep their width
  const std::vector<std::uint16_t> values{0, 1000, 3000, 65535, 0, 1000, 3000, 65535};
  wide.samples.resize(16);
  // Samples are copied in and out in the machine's own byte order, so resample_picture has to read
  // and write 16-bit samples that way.
  std::memcpy(wide.samples.data(), values.data(), 16);
  const auto halved = resample_picture(wide, {2, 1});
  std::vector<std::uint16_t> got(2);
  std::memcpy(got.data(), halved.samples.data(), 4);
  // (3000 + 65535) / 2 is 34267.5 and rounds up to 34268.
  EXPECT_EQ(got, (std::vector<std::uint16_t>{500, 34268}));
}

TEST_F(ShotCommandsTest, ThumbnailsAreMadeOnceAndCachedPerVersion) {
  const auto big = put(game_folder, "big.png", png_of(1920, 1080));
  const auto url = text(call("shot_thumbnail", {{"path", big.string()}}));
  const auto picture = picture_of(url);
  EXPECT_EQ(picture.width, 359u);
  EXPECT_EQ(picture.height, 202u);
  EXPECT_EQ(picture.channels, 4u);
  ASSERT_EQ(thumbs().size(), 1u);
  EXPECT_EQ(url, core::png_data_url(test::read_file(thumbs()[0])));
  // A hit is served from the cache without looking inside.
  test::write_file(thumbs()[0], "cached bytes");
  EXPECT_EQ(text(call("shot_thumbnail", {{"path", big.string()}})), core::png_data_url("cached bytes"));
  // A rewritten screenshot is another version.
  fs::last_write_time(big, fs::last_write_time(big) + std::chrono::seconds(5));
  EXPECT_EQ(picture_of(text(call("shot_thumbnail", {{"path", big.string()}}))).width, 359u);
  // The modification time alone makes a new version, and the thumbnail of the older one stays in
  // the folder.
  EXPECT_EQ(thumbs().size(), 2u);

  const auto small = put(game_folder, "small.png", png_of(100, 50));
  const auto enlarged = picture_of(text(call("shot_thumbnail", {{"path", small.string()}})));
  EXPECT_EQ(enlarged.width, 360u);
  EXPECT_EQ(enlarged.height, 180u);
}

TEST_F(ShotCommandsTest, ThumbnailsOfJpegsAndOfBrokenPictures) {
  // A JPEG comes back whole and undecoded, which is why arbitrary bytes pass here and nothing is
  // cached.
  const auto jpeg = put(game_folder, "a.jpeg", "jpeg bytes");
  EXPECT_EQ(text(call("shot_thumbnail", {{"path", jpeg.string()}})),
            "data:image/jpeg;base64," + core::base64_encode("jpeg bytes"));
  const auto huge = put(game_folder, "huge.jpg", std::string(25'165'825, 'j'));
  EXPECT_EQ(error(call("shot_thumbnail", {{"path", huge.string()}})), key("shot.tooLarge"));
  // The content starts like a JPEG, but the .png name decides how it is treated, so it is refused
  // as unreadable rather than passed through.
  const auto fake = put(game_folder, "fake.png", "\xFF\xD8\xFF\xE0 jpeg inside");
  const auto refused = error(call("shot_thumbnail", {{"path", fake.string()}}));
  EXPECT_EQ(refused["code"], "shot.unreadable");
  EXPECT_TRUE(refused["detail"].is_string());
  EXPECT_EQ(error(call("shot_thumbnail", {{"path", (game / "x.png").string()}})), key("shot.gone"));
  EXPECT_TRUE(thumbs().empty());
}

// A picture that decodes, followed by empty space (a sparse file) up to the
// bound and one byte beyond it, is not read at all.
TEST_F(ShotCommandsTest, APngScreenshotOverTheBoundIsNotRead) {
  // The picture is tiny and valid, so size alone refuses the second file; at the exact bound the
  // filler after the image does not disturb decoding.
  const std::string png = png_of(8, 8);
  for (const auto size : {kMaxThumbnailSource, kMaxThumbnailSource + 1}) {
    const auto shot = put(game_folder, std::to_string(size) + ".png", png);
    fs::resize_file(shot, size);
    const auto reply = call("shot_thumbnail", {{"path", shot.string()}});
    if (size == kMaxThumbnailSource)
      EXPECT_EQ(picture_of(text(reply)).width, 360u);
    else
      EXPECT_EQ(error(reply), json::parse(R"({"code":"shot.unreadable","detail":"File too large"})"));
  }
}

TEST_F(ShotCommandsTest, AThumbnailIsAnsweredWhenTheCacheCannotBeWritten) {
  const auto shot = put(game_folder, "a.png", png_of(64, 64));
  test::write_file(core::cache_dir() / "thumbs", "a file where the folder goes");
  EXPECT_EQ(picture_of(text(call("shot_thumbnail", {{"path", shot.string()}}))).width, 360u);
}

TEST_F(ShotCommandsTest, ConcurrencyEightParallelMissesLeaveOneCompleteCacheFile) {
  const auto shot = put(game_folder, "a.png", png_of(1920, 1080));
  std::vector<std::future<std::string>> answers;
  // std::launch::async gives each call a thread of its own; the default policy could run them one
  // after another inside get() and hide a race.
  for (int i = 0; i < 8; ++i)
    answers.push_back(std::async(std::launch::async, [&] {
      return text(call("shot_thumbnail", {{"path", shot.string()}}));
    }));
  std::vector<std::string> urls;
  // Waits for every call, so the cache folder is inspected when none of them is still writing.
  for (auto& answer : answers) urls.push_back(answer.get());
  EXPECT_TRUE(std::ranges::all_of(urls, [&](const std::string& url) { return url == urls[0]; }));
  const auto files = thumbs();
  ASSERT_EQ(files.size(), 1u);  // no temporary file left beside it
  // Shows that the surviving file is whole: it matches the reply that all eight callers got.
  EXPECT_EQ(core::png_data_url(test::read_file(files[0])), urls[0]);
}

}  // namespace
}  // namespace tesk::content::shots
