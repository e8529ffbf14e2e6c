// The home scene's cache against the web-API fake: what a refresh keeps,
// clears and downloads, and what a read answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "community/scene/home_scene.h"
#include "community_fixture.h"
#include "core/files.h"
#include "core/text.h"

namespace tesk::community {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Drives the home_scene command against the web API fake and looks at the cache folder next to
// each reply. A refresh asks the service, then keeps, replaces or clears what is on disk; a plain
// read answers from the disk alone. The cache is a pair, scene.json and one photo named by id and
// revision, and the tests hold that the two change together. Each test starts from the scene and
// photo set in SetUp.
const std::string kPhoto("\x89PNG photo", 10);

class HomeScene : public CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    web_.set_scene(json{{"id", "s-1"}, {"revision", 2}, {"photoType", "image/png"}, {"caption", "Hi"}});
    // The photo type comes with a parameter, yet the data URL expected below carries plain
    // image/png.
    web_.set_scene_photo("s-1", kPhoto, "image/png; name=x");
  }

  // An ordered object keeps the keys as they arrived, so comparing dumped text also checks their
  // order.
  nlohmann::ordered_json scene(bool refresh) { return value_of(call("home_scene", {{"refresh", refresh}})); }
  std::size_t photo_hits() const { return web_.hits("/launcher/scenes/s-1/photo"); }
  fs::path cache() const { return data() / "cache" / "scene"; }
  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    // Iterating over a missing folder would throw; a cleared cache gives an empty list instead.
    if (fs::is_directory(cache()))
      for (const auto& entry : fs::directory_iterator(cache())) names.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(names);
    return names;
  }
};

TEST_F(HomeScene, ARefreshCachesTheSceneAndItsPhotoOnce) {
  EXPECT_EQ(scene(false), nullptr);
  const auto fresh = scene(true);
  // Fields the service left out are filled in: endsAt and action become null, footX 0.625 and
  // footY 0.78.
  EXPECT_EQ(fresh.dump(),
            R"({"id":"s-1","revision":2,"endsAt":null,"footX":0.625,"footY":0.78,"action":null,"caption":"Hi",)"
            R"("photoType":"image/png","photo":"data:image/png;base64,)" +
                core::base64_encode(kPhoto) + R"("})");
  EXPECT_EQ(web_.requests("/launcher/scenes/s-1/photo").at(0).query, "rev=2");
  EXPECT_EQ(web_.requests("/launcher/scene").at(0).headers.at("accept"), "application/json");
  EXPECT_EQ(cache_files(), (std::vector<std::string>{"s-1-2.img", "scene.json"}));
  EXPECT_EQ(scene(false), fresh);

  // The same id and revision: only scene.json changes.
  web_.set_scene(json{{"id", "s-1"}, {"revision", 2}, {"photoType", "image/png"}, {"footX", 0.3}});
  EXPECT_EQ(scene(true)["footX"], 0.3);
  EXPECT_EQ(photo_hits(), 1U);
  // A new revision replaces the photo.
  web_.set_scene(json{{"id", "s-1"}, {"revision", 3}, {"photoType", "image/png"}});
  EXPECT_EQ(scene(true)["revision"], 3);
  EXPECT_EQ(photo_hits(), 2U);
  // The file of revision 2 is gone, so old photos do not pile up.
  EXPECT_EQ(cache_files(), (std::vector<std::string>{"s-1-3.img", "scene.json"}));
}

TEST_F(HomeScene, NoSceneClearsTheCache) {
  // A photo type that is not accepted and an end time in the past count as no scene, just like an
  // empty answer. They clear the cache, whereas the failures in the next test keep it.
  const std::vector<std::pair<const char*, std::function<void()>>> answers = {
      {"204", [&] { web_.set_scene_answer(test::web::FakeHttpResponse::empty(204)); }},
      {"404", [&] { web_.set_scene_answer(test::web::FakeHttpResponse::empty(404)); }},
      {"scene null", [&] { web_.set_scene(nullptr); }},
      {"scene empty", [&] { web_.set_scene(json::object()); }},
      {"gif",
       [&] {
         web_.set_scene(json{{"id", "s-1"}, {"photoType", "image/gif"}});
       }},
      {"ended",
       [&] {
         web_.set_scene(json{{"id", "s-1"}, {"endsAt", "2020-01-01T00:00Z"}});
       }},
  };
  for (const auto& [name, answer] : answers) {
    // The previous row emptied the cache, so each row fills it again; otherwise the null below
    // would prove nothing.
    web_.set_scene(json{{"id", "s-1"}, {"revision", 2}, {"photoType", "image/png"}});
    ASSERT_NE(scene(true), nullptr) << name;
    answer();
    EXPECT_EQ(scene(true), nullptr) << name;
    EXPECT_FALSE(fs::exists(cache())) << name;
    EXPECT_EQ(scene(false), nullptr) << name;
  }
}

TEST_F(HomeScene, AFailedRefreshAnswersTheCachedScene) {
  const auto cached = scene(true);
  ASSERT_NE(cached, nullptr);
  const std::vector<std::pair<const char*, std::function<void()>>> failures = {
      {"500", [&] { web_.set_scene_answer(test::web::FakeHttpResponse::empty(500)); }},
      {"not JSON", [&] { web_.set_scene_answer(test::web::FakeHttpResponse::bytes(200, "{", "application/json")); }},
      {"over 64 KiB",
       [&] {
         // The padding alone is 65536 bytes, exactly 64 KiB, so the fields around it push the
         // answer over the limit.
         web_.set_scene(json{{"id", "s-1"}, {"revision", 2}, {"pad", std::string(65536, 'p')}});
       }},
      {"new photo is html",
       [&] {
         // The scene itself is valid here and only its photo is not. The old scene must stay
         // whole, rather than the new text ending up beside the old photo.
         web_.set_scene(json{{"id", "s-2"}, {"photoType", "image/png"}});
         web_.set_scene_photo("s-2", "<html>", "text/html");
       }},
      {"new photo is missing",
       [&] {
         web_.set_scene(json{{"id", "s-3"}, {"photoType", "image/png"}});
       }},
  };
  for (const auto& [name, failure] : failures) {
    failure();
    EXPECT_EQ(scene(true), cached) << name;
  }
  // Unreachable.
  web_.stop();
  EXPECT_EQ(scene(true), cached);
  // The failed attempts left no s-2 or s-3 files and no temporary ones.
  EXPECT_EQ(cache_files(), (std::vector<std::string>{"s-1-2.img", "scene.json"}));
}

TEST_F(HomeScene, ACachedSceneNeedsItsPhotoAndValidFields) {
  ASSERT_NE(scene(true), nullptr);
  // Without its photo the cached scene is no answer at all. The refresh downloads the photo again
  // although id and revision are unchanged, hence the second hit.
  fs::remove(cache() / "s-1-2.img");
  EXPECT_EQ(scene(false), nullptr);
  EXPECT_NE(scene(true), nullptr);
  EXPECT_EQ(photo_hits(), 2U);

  // An edited cache file never reaches outside the folder nor names its own type.
  ASSERT_TRUE(core::write_atomic(data() / "cache" / "x-1.img", "outside"));
  ASSERT_TRUE(core::write_atomic(cache() / "scene.json",
                                 R"({"id":"../x","revision":1,"footX":0.5,"footY":0.5,"photoType":"image/png"})"));
  EXPECT_EQ(scene(false), nullptr);
  // The photo s-1-2.img is in place again, so only the type can be the reason for the null.
  ASSERT_TRUE(core::write_atomic(cache() / "scene.json",
                                 R"({"id":"s-1","revision":2,"footX":0.5,"footY":0.5,"photoType":"text/html"})"));
  EXPECT_EQ(scene(false), nullptr);
  // A stale scene stays on disk until the next refresh.
  ASSERT_TRUE(
      core::write_atomic(cache() / "scene.json",
                         R"({"id":"s-1","revision":2,"endsAt":1,"footX":0.5,"footY":0.5,"photoType":"image/png"})"));
  EXPECT_EQ(scene(false), nullptr);
  EXPECT_TRUE(fs::exists(cache() / "s-1-2.img"));
}

class HomeSceneConcurrency : public HomeScene {};

TEST_F(HomeSceneConcurrency, RefreshesAndReadsLeaveOneWholeCache) {
  // As the page asks: reads and refreshes at nearly the same time.
  SceneRefreshLock lock;
  std::vector<std::thread> callers;
  // Sized before the threads start, so each writes only its own slot and the vector never moves.
  std::vector<json> replies(8);
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] { replies[i] = json::parse(home_scene(lock, i % 2 == 0).dump()); });
  }
  for (auto& caller : callers) caller.join();
  // Only the even callers refresh. An odd one may read before the first refresh is done and get
  // null, so its reply is not checked.
  for (int i = 0; i < 8; i += 2) EXPECT_EQ(replies[i]["photo"], "data:image/png;base64," + core::base64_encode(kPhoto));
  // Four refreshes share one download: whichever comes first stores the photo, and the others find
  // the same id and revision.
  EXPECT_EQ(photo_hits(), 1U);
  EXPECT_EQ(cache_files(), (std::vector<std::string>{"s-1-2.img", "scene.json"}));
}

}  // namespace
}  // namespace tesk::community
