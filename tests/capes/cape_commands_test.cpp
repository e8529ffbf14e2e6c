/*
 * Runs the cape commands by name against a scripted service and checks the results in up to three
 * places: the answer or error code, the requests the service counted, and the files in the cape
 * cache and game folder. A refresh reads the library and remembers a view; wearing a cape works
 * from that view, so tests that do it online call capes(true) first. Successful changes answer
 * with a new view. The busy flags stand for a launching or running game, which limits what a
 * command may request. Scripts given to fake_ replace its normal answers, so their order matters.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "cape_fixture.h"
#include "capes/game_file.h"
#include "capes/player_uuid.h"
#include "capes/view_cache.h"
#include "core/digest.h"
#include "support/polling.h"

namespace tesk::capes {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::online::FakeOfficialCape;
using test::online::FrameScript;
using test::online::HttpScript;
using test::online::SessionScript;

constexpr const char* kRequestId = "6a1f3b2c-9d4e-4f5a-8b6c-7d8e9f0a1b2c";
// The part after "builtin:" is the id: it goes to the service alone, while the selection file
// keeps the prefix.
const std::string kJapan = "builtin:tesk/cosmetics/cape/flag/japan.png";

class CapesCommandTest : public CapeFixture {
 protected:
  // Keeps the order of the view, since tests check entries by position.
  std::vector<std::string> keys(const json& view) {
    std::vector<std::string> out;
    for (const json& item : view["items"]) out.push_back(item["key"]);
    return out;
  }
  void seed_official() {
    // Held for the whole edit, because library() hands out a reference into the service's own
    // data.
    const std::scoped_lock lock(service_->mutex());
    auto& lib = service_->library(kSteveUuid);
    lib.official = {FakeOfficialCape{"dddddddd-0000-4000-8000-000000000001", "Migrator", std::string(40, 'e')},
                    FakeOfficialCape{"dddddddd-0000-4000-8000-000000000002", "Vanilla", std::string(40, 'f')}};
    lib.activeOfficial = "dddddddd-0000-4000-8000-000000000001";
  }
};

// Takes one fixture through the modes unread, library, unavailable, unbound and local. The steps
// build on the view and file that earlier ones left, so their order cannot be changed freely.
TEST_F(CapesCommandTest, ModeMatrix) {
  add_client_jar();
  // Nothing asked yet and nothing remembered: unread, no request at all.
  json view = capes(false);
  EXPECT_EQ(view["mode"], "unread");
  // Empty text means not known, unlike "none", which means no cape.
  EXPECT_EQ(view["worn"], "");
  EXPECT_EQ(keys(view).size(), 18U);
  EXPECT_EQ(fake_.count("request"), 0U);

  // A refresh reads the library; refresh false then answers what was remembered.
  seed_official();
  view = capes(true);
  EXPECT_EQ(view["mode"], "library");
  EXPECT_EQ(view["worn"], "none");
  // Two entries come before the official capes, so the first of them has index 2.
  EXPECT_EQ(keys(view)[2], "official:dddddddd-0000-4000-8000-000000000001");
  const fs::path file = cape_cache() / ("view-" + std::string(kSteveUuid) + ".json");
  const std::string library_file = test::read_file(file);
  EXPECT_EQ(json::parse(library_file), view);
  EXPECT_EQ(capes(false), view);

  // Rate limited while refreshing: the remembered view, as "unavailable", also afterwards.
  close_online_session(*core_->online);
  SessionScript limited;
  // The script answers the challenge of a new session, so the open one had to be closed first.
  limited.challenge =
      FrameScript{FrameScript::Kind::Json, {{"type", "error"}, {"code", "RATE_LIMIT"}, {"retryAfter", 5}}, ""};
  fake_.script(limited);
  json unavailable = capes(true);
  EXPECT_EQ(unavailable["mode"], "unavailable");
  EXPECT_EQ(unavailable["items"], view["items"]);
  EXPECT_EQ(capes(false)["mode"], "unavailable");
  EXPECT_EQ(test::read_file(file), library_file);  // only library and unbound views go to the file

  // Refused: the account is not linked; official capes and the file decide.
  fake_.set_linked(kSteveUuid, false);
  // The file says "owned-official:" where the view's key says "official:"; both carry the same id.
  ASSERT_TRUE(write_cape_selection(core_->files, game_root(), kSteveUuid,
                                   "owned-official:dddddddd-0000-4000-8000-000000000002"));
  json unbound = capes(true);
  EXPECT_EQ(unbound["mode"], "unbound");
  EXPECT_EQ(unbound["worn"], "official:dddddddd-0000-4000-8000-000000000002");
  // The first entry carries the version of the active official cape, forty times "e".
  EXPECT_EQ(unbound["items"][0]["version"], std::string(40, 'e'));
  EXPECT_EQ(unbound["management"], nullptr);
  EXPECT_EQ(json::parse(test::read_file(file)), unbound);

  // While the game runs a refresh asks nothing.
  const std::size_t before = fake_.count("request");
  core_->busy.lock()->running = true;
  EXPECT_EQ(capes(true), unbound);
  core_->busy.lock()->running = false;
  EXPECT_EQ(fake_.count("request"), before);

  // An offline account: local, from its file line and the jar alone.
  add_account({"Alex", "0", "0", "0", accounts::AccountKind::Offline});
  // The account's stored uuid is "0", so its file line is kept under a uuid derived from the name.
  ASSERT_TRUE(write_cape_selection(core_->files, game_root(), offline_player_uuid("Alex"), kJapan));
  json local = capes(true);
  EXPECT_EQ(local["mode"], "local");
  EXPECT_EQ(local["worn"], kJapan);
  EXPECT_EQ(keys(local)[0], "none");
  EXPECT_EQ(keys(local).size(), 17U);
  // The count from before the game ran still holds: neither step made a request.
  EXPECT_EQ(fake_.count("request"), before);

  core_->accounts->lock()->current.reset();
  EXPECT_EQ(code_of(call("capes", {{"refresh", true}})), "cape.noAccount");
}

TEST_F(CapesCommandTest, LibraryQueriesFallBackAfter400) {
  // With one refusal the second query succeeds: 2 requests. With three refusals the next refresh
  // gives up after its third query: 2 + 3 = 5.
  service_->refusedQueryOptions = 1;
  EXPECT_EQ(capes(true)["mode"], "library");
  EXPECT_EQ(requests("GET", "/v1/community/capes").size(), 2U);
  service_->refusedQueryOptions = 3;
  EXPECT_EQ(capes(true)["mode"], "unavailable");
  EXPECT_EQ(requests("GET", "/v1/community/capes").size(), 5U);
}

TEST_F(CapesCommandTest, WearSendsTheSelectionAndWritesTheFile) {
  add_client_jar();
  ASSERT_EQ(capes(true)["mode"], "library");
  json view = value_of(call("wear_cape", {{"key", "follow"}}));
  auto puts = requests("PUT", "/v1/community/capes/selection");
  ASSERT_EQ(puts.size(), 1U);
  // The view key "follow" becomes "official" both in the request and in the file.
  EXPECT_EQ(puts[0].body, R"({"expectedRevision":1,"kind":"official"})");
  EXPECT_EQ(read_cape_selection(game_root(), kSteveUuid), "official");
  EXPECT_EQ(view["worn"], "follow");

  view = value_of(call("wear_cape", {{"key", kJapan}}));
  puts = requests("PUT", "/v1/community/capes/selection");
  ASSERT_EQ(puts.size(), 2U);
  // The first change raised the revision from 1 to 2, and the second must name the new one.
  EXPECT_EQ(puts[1].body,
            R"({"builtinId":"tesk/cosmetics/cape/flag/japan.png","expectedRevision":2,"kind":"builtin"})");
  EXPECT_EQ(view["worn"], kJapan);
  // The file escapes the colon with one backslash, written as two in this literal;
  // read_cape_selection() gives the key without it.
  EXPECT_EQ(test::read_file(cape_selections_path(game_root())),
            std::string(kSteveUuid) + ".selected=builtin\\:tesk/cosmetics/cape/flag/japan.png\n");

  EXPECT_EQ(code_of(call("wear_cape", {{"key", "custom:nope"}})), "cape.notAllowed");
  // A launch in progress counts like a running game.
  core_->busy.lock()->launching = true;
  EXPECT_EQ(code_of(call("wear_cape", {{"key", "none"}})), "cape.gameRunning");
}

TEST_F(CapesCommandTest, AnOfflineAccountWearsThroughTheFileAlone) {
  add_client_jar();
  add_account({"Alex", "0", "0", "0", accounts::AccountKind::Offline});
  // No capes(true) is needed first: a local view is built without the service.
  const json view = value_of(call("wear_cape", {{"key", kJapan}}));
  EXPECT_EQ(view["mode"], "local");
  EXPECT_EQ(view["worn"], kJapan);
  EXPECT_EQ(read_cape_selection(game_root(), offline_player_uuid("Alex")), kJapan);
  EXPECT_EQ(value_of(call("wear_cape", {{"key", "none"}}))["worn"], "none");
  EXPECT_EQ(code_of(call("wear_cape", {{"key", "follow"}})), "cape.notAllowed");
  EXPECT_EQ(fake_.count("request"), 0U);
}

TEST_F(CapesCommandTest, UnreadViewRefusesToWear) {
  // Nothing has been refreshed, so there is no view to work from. The command refuses rather than
  // refresh on its own.
  EXPECT_EQ(code_of(call("wear_cape", {{"key", "none"}})), "cape.unavailable");
  EXPECT_EQ(fake_.count("request"), 0U);
}

TEST_F(CapesCommandTest, OfficialChangeThatMayHaveAppliedIsReadBack) {
  seed_official();
  ASSERT_EQ(capes(true)["mode"], "library");
  service_->officialChangeStatus = 409;
  // The service refuses with 409 but says the change may have gone through, so the command has to
  // read before it can decide.
  service_->officialMayHaveApplied = true;
  const std::size_t reads = requests("GET", "/v1/capes/official").size();
  json view = value_of(call("wear_cape", {{"key", "official:dddddddd-0000-4000-8000-000000000002"}}));
  EXPECT_EQ(requests("PUT", "/v1/capes/official/active").size(), 1U);
  // One read to verify, one for the fresh view.
  EXPECT_EQ(requests("GET", "/v1/capes/official").size(), reads + 2);
  EXPECT_EQ(requests("PUT", "/v1/community/capes/selection").size(), 1U);
  EXPECT_EQ(read_cape_selection(game_root(), kSteveUuid), "official");
  EXPECT_EQ(view["worn"], "official:dddddddd-0000-4000-8000-000000000002");

  // Without the hint the refusal is the answer and nothing follows.
  service_->officialMayHaveApplied = false;
  const json refused = error_of(call("wear_cape", {{"key", "official:dddddddd-0000-4000-8000-000000000001"}}));
  EXPECT_EQ(refused, (json{{"code", "cape.unavailable"}, {"detail", "HTTP 409 UPSTREAM"}}));
  EXPECT_EQ(requests("PUT", "/v1/community/capes/selection").size(), 1U);
}

class CapeUploadTest : public CapeFixture {};

TEST_F(CapeUploadTest, UploadGivesAViewWithTheNewCapeAndItsPicture) {
  const std::string png = fake_png("my cape");
  // The spaces around the name are there to be trimmed; the request below carries "My cape".
  const json view = value_of(call("upload_cape", upload("  My cape  ", png, kRequestId)));
  EXPECT_EQ(view["mode"], "library");
  const std::string key = view["uploaded"]["key"];
  EXPECT_EQ(view["uploaded"]["deduplicated"], false);
  const auto posts = requests("POST", "/v1/community/capes");
  ASSERT_EQ(posts.size(), 1U);
  // The caller's request id becomes the idempotency key, which lets the service recognise a
  // repeat.
  EXPECT_EQ(posts[0].idempotencyKey, kRequestId);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"name", "My cape"}, {"pngBase64", core::base64_encode(png)}}));

  // The same cape comes back in the next view and its picture through cape_image.
  json listed = capes(false);
  // "uploaded" belongs to the answer of one upload and is null in a plain view.
  EXPECT_EQ(listed["uploaded"], nullptr);
  bool found = false;
  for (const json& item : listed["items"])
    if (item["key"] == key) found = item["name"] == "My cape" && item["version"] == core::sha256_hex(png);
  EXPECT_TRUE(found);
  EXPECT_EQ(value_of(call("cape_image", {{"key", key}})), core::png_data_url(png));
  // Named by the digest of its contents, so a later read can be checked against the name.
  EXPECT_EQ(test::read_file(cape_cache() / (core::sha256_hex(png) + ".png")), png);
}

TEST_F(CapeUploadTest, TheSameRequestIdGoesAgainAfterUnavailable) {
  HttpScript oversized;
  oversized.method = "POST";
  oversized.path = "/v1/community/capes";
  // One byte more than 4 MiB (4 * 1024 * 1024 = 4194304).
  oversized.oversizeBytes = 4194305;
  fake_.script(oversized);
  const json failed = error_of(call("upload_cape", upload("Cape", fake_png("x"), kRequestId)));
  EXPECT_EQ(failed, (json{{"code", "cape.unavailable"}, {"detail", "answer over its limit"}}));
  EXPECT_FALSE(remembered());
  // The scripted answer is used up and stored no cape, so this repeat counts as a first upload
  // although the id is the same.
  const json view = value_of(call("upload_cape", upload("Cape", fake_png("x"), kRequestId)));
  EXPECT_EQ(view["uploaded"]["deduplicated"], false);
  const auto posts = requests("POST", "/v1/community/capes");
  ASSERT_EQ(posts.size(), 2U);
  EXPECT_EQ(posts[0].idempotencyKey, kRequestId);
  EXPECT_EQ(posts[1].idempotencyKey, kRequestId);
  // Sent a third time, the service knows the key.
  EXPECT_EQ(value_of(call("upload_cape", upload("Cape", fake_png("x"), kRequestId)))["uploaded"]["deduplicated"], true);
}

TEST_F(CapeUploadTest, ArgumentsComeBeforeTheAccount) {
  // Running from the start, so an argument error shows that arguments are checked first. The last
  // case has nothing wrong with it and only then meets cape.gameRunning.
  core_->busy.lock()->running = true;
  struct Case {
    json args;
    const char* code;
  };
  // 41 characters are too many, blanks are empty after trimming, and C2 85 is the control
  // character U+0085 in UTF-8.
  const Case cases[] = {
      {upload("Cape", "GIF89a not a png", kRequestId), "cape.invalidImage"},
      {upload(std::string(41, 'a'), fake_png("x"), kRequestId), "cape.invalidName"},
      {upload("   ", fake_png("x"), kRequestId), "cape.invalidName"},
      {upload("Ca\xC2\x85pe", fake_png("x"), kRequestId), "cape.invalidName"},
      {upload("Cape", fake_png("x"), kRequestId), "cape.gameRunning"},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(call("upload_cape", c.args)), c.code) << c.args.dump();
  json unpadded = upload("Cape", fake_png("xy"), kRequestId);
  // The picture must encode with padding for this to test anything; without "=" to strip, the text
  // would stay valid and give cape.gameRunning.
  std::string text = unpadded["pngBase64"];
  while (text.ends_with('=')) text.pop_back();
  unpadded["pngBase64"] = text;
  EXPECT_EQ(code_of(call("upload_cape", unpadded)), "cape.invalidImage");
  core_->busy.lock()->running = false;
  EXPECT_EQ(code_of(call("upload_cape", upload("Cape", fake_png("x"), "6a1f3b2c9d4e4f5a8b6c7d8e9f0a1b2c"))),
            "cape.notAllowed");
  json other = upload("Cape", fake_png("x"), kRequestId);
  // The account named must be the current one, which is Steve.
  other["account"] = "Alex";
  EXPECT_EQ(code_of(call("upload_cape", other)), "cape.notAllowed");
  EXPECT_EQ(fake_.count("request"), 0U);
}

TEST_F(CapeUploadTest, AnAccountSwitchDuringTheRequestKeepsTheCache) {
  ASSERT_EQ(capes(true)["mode"], "library");
  const auto before = remembered();
  const fs::path file = cape_cache() / ("view-" + std::string(kSteveUuid) + ".json");
  const std::string file_before = test::read_file(file);
  // Added without becoming current; the switch comes later, in the middle of the upload.
  add_account({"Alex", "0", "0", "0", accounts::AccountKind::Offline}, false);

  HttpScript slow;
  slow.method = "POST";
  slow.path = "/v1/community/capes";
  slow.delay = std::chrono::milliseconds(2000);
  fake_.script(slow);
  // Runs on its own thread, so that the account can be switched while the answer is delayed.
  auto reply =
      std::async(std::launch::async, [&] { return call("upload_cape", upload("Cape", fake_png("x"), kRequestId)); });
  // Waits until the upload has reached the service. A switch before that could be caught by a
  // check at the start of the command, and the test would miss the one after the answer.
  ASSERT_TRUE(
      test::wait_until([&] { return !requests("POST", "/v1/community/capes").empty(); }, std::chrono::seconds(20)));
  make_current("Alex");
  EXPECT_EQ(code_of(reply.get()), "cape.notAllowed");
  // The request was made for Steve, but its answer may not replace his view, in memory or on disk.
  EXPECT_EQ(remembered(), before);
  EXPECT_EQ(test::read_file(file), file_before);
}

TEST_F(CapeUploadTest, RenameDeleteAndAnimatedUpload) {
  const json uploaded = value_of(call("upload_cape", upload("Old", fake_png("r"), kRequestId)));
  const std::string key = uploaded["uploaded"]["key"];
  json renamed =
      value_of(call("rename_cape", {{"account", "Steve"}, {"key", key}, {"name", " New "}, {"revision", 1}}));
  // Dropping the 7 characters of "custom:" leaves the id.
  EXPECT_EQ(requests("PUT", "/v1/community/capes/" + key.substr(7))[0].body, R"({"expectedRevision":1,"name":"New"})");
  // The rename moved the cape to revision 2, so 1 is out of date.
  EXPECT_EQ(code_of(call("rename_cape", {{"account", "Steve"}, {"key", key}, {"name", "x"}, {"revision", 1}})),
            "cape.conflict");
  // The id exists, but not as an animated cape.
  EXPECT_EQ(code_of(call("delete_cape", {{"account", "Steve"}, {"key", "animated:" + key.substr(7)}, {"revision", 2}})),
            "cape.notAllowed");
  json deleted = value_of(call("delete_cape", {{"account", "Steve"}, {"key", key}, {"revision", 2}}));
  EXPECT_EQ(requests("DELETE", "/v1/community/capes/" + key.substr(7))[0].query, "revision=2");
  for (const json& item : deleted["items"]) EXPECT_NE(item["key"], key);

  const std::string slot = "bbbbbbbb-0000-4000-8000-000000000001";
  {
    // The block frees the mutex before the command makes the service need it.
    const std::scoped_lock lock(service_->mutex());
    service_->library(kSteveUuid).slots.push_back({slot, 1, true, 4, std::nullopt, 0, {}});
  }
  json animated = {{"account", "Steve"},
                   {"key", "animated:" + slot},
                   {"pngBase64", core::base64_encode(fake_png("a"))},
                   {"frames", 2},
                   {"delays", {2, 100}},
                   {"revision", 4},
                   {"requestId", kRequestId}};
  const json view = value_of(call("upload_animated_cape", animated));
  EXPECT_EQ(view["uploaded"]["key"], "animated:" + slot);
  const auto put = requests("PUT", "/v1/community/capes/animated/" + slot);
  ASSERT_EQ(put.size(), 1U);
  EXPECT_EQ(put[0].body, R"({"delays":[2,100],"expectedRevision":4,"frames":2,"pngBase64":")" +
                             core::base64_encode(fake_png("a")) + R"("})");
  // 100 was accepted above and 101 is too much. Below, three delays do not fit two frames.
  animated["delays"] = {2, 101};
  EXPECT_EQ(code_of(call("upload_animated_cape", animated)), "cape.invalidImage");
  animated["delays"] = {2, 2, 2};
  EXPECT_EQ(code_of(call("upload_animated_cape", animated)), "cape.invalidImage");
}

class CapeImageTest : public CapeFixture {
 protected:
  // A custom cape in the library and in the remembered view.
  std::string seed_custom(const std::string& png) {
    // Uploading fills the service's library and the remembered view in one step, but not the
    // picture cache: the first cape_image still asks the service.
    const json view = value_of(call("upload_cape", upload("Pic", png, kRequestId)));
    return view["uploaded"]["key"];
  }
};

TEST_F(CapeImageTest, CachedTamperedAndWhileTheGameRuns) {
  const std::string png = fake_png("picture");
  const std::string key = seed_custom(png);
  const fs::path cached = cape_cache() / (core::sha256_hex(png) + ".png");
  EXPECT_EQ(value_of(call("cape_image", {{"key", key}})), core::png_data_url(png));
  EXPECT_EQ(requests("GET", "/v1/community/capes/" + key.substr(7) + "/image").size(), 1U);
  // From the cache: no second request, even while the game runs.
  core_->busy.lock()->running = true;
  EXPECT_EQ(value_of(call("cape_image", {{"key", key}})), core::png_data_url(png));
  EXPECT_EQ(requests("GET", "/v1/community/capes/" + key.substr(7) + "/image").size(), 1U);
  // Altered on disk: ignored; while the game runs nothing is fetched.
  test::write_file(cached, fake_png("tampered"));
  // The digest of the changed file no longer matches its name, so it counts as missing, and the
  // running game rules out a new request.
  EXPECT_EQ(code_of(call("cape_image", {{"key", key}})), "cape.gameRunning");
  core_->busy.lock()->running = false;
  EXPECT_EQ(value_of(call("cape_image", {{"key", key}})), core::png_data_url(png));
  EXPECT_EQ(requests("GET", "/v1/community/capes/" + key.substr(7) + "/image").size(), 2U);
  EXPECT_EQ(test::read_file(cached), png);

  // "none" is an answer without a picture, not an error.
  EXPECT_EQ(value_of(call("cape_image", {{"key", "none"}})), nullptr);
  EXPECT_EQ(code_of(call("cape_image", {{"key", "custom:aaaaaaaa-0000-4000-8000-000000000009"}})), "cape.unavailable");
}

TEST_F(CapeImageTest, OfficialAndBuiltinPictures) {
  {
    const std::scoped_lock lock(service_->mutex());
    auto& lib = service_->library(kSteveUuid);
    lib.official = {FakeOfficialCape{"dddddddd-0000-4000-8000-000000000001", "Migrator", std::string(40, 'e')}};
    lib.activeOfficial = lib.official[0].id;
  }
  fake_.add_texture(std::string(40, 'e'), fake_png("official"));
  ASSERT_EQ(capes(true)["mode"], "library");
  core_->busy.lock()->running = true;  // official and built-in pictures need no session
  // "follow" shows the active official cape, found by its texture hash.
  EXPECT_EQ(value_of(call("cape_image", {{"key", "follow"}})), core::png_data_url(fake_png("official")));
  EXPECT_EQ(test::read_file(cape_cache() / ("official-" + std::string(40, 'e') + ".png")), fake_png("official"));
  EXPECT_EQ(code_of(call("cape_image", {{"key", kJapan}})), "cape.unavailable");  // no jar yet
  add_client_jar();
  EXPECT_EQ(value_of(call("cape_image", {{"key", kJapan}})), core::png_data_url(fake_png("japan")));
  EXPECT_EQ(code_of(call("cape_image", {{"key", "builtin:tesk/cosmetics/cape/../x.png"}})), "cape.unavailable");
}

TEST_F(CapeImageTest, AVersionThatIsNoDigestNamesNoFile) {
  const std::string key = seed_custom(fake_png("v"));
  // A view cache file altered by hand: its version may not shape a path.
  {
    // Forgetting the view in memory makes the next command read the file. The block frees the lock
    // first.
    auto cache = core_->capesCache->lock();
    cache->remembered.reset();
  }
  const fs::path file = cape_cache() / ("view-" + std::string(kSteveUuid) + ".json");
  std::string text = test::read_file(file);
  const std::string digest = core::sha256_hex(fake_png("v"));
  // Changes the first place where the digest stands. Were it not there, find() would return npos
  // and replace() would throw.
  text.replace(text.find(digest), digest.size(), "../../../../escape");
  test::write_file(file, text);
  EXPECT_EQ(code_of(call("cape_image", {{"key", key}})), "cape.unavailable");
  EXPECT_FALSE(fs::exists(data() / "escape.png"));
}

class CapeDownloadTest : public CapeFixture {};

TEST_F(CapeDownloadTest, SaveDialogWritesThePictureAndCancelAnswersFalse) {
  const std::string png = fake_png("download");
  const json view = value_of(call("upload_cape", upload("My: cape..", png, kRequestId)));
  const std::string key = view["uploaded"]["key"];
  const json args = {{"account", "Steve"}, {"key", key}};

  // No answer is set yet, which the dialog treats as a cancel.
  EXPECT_EQ(value_of(call("download_cape", args)), false);
  ASSERT_EQ(app_.dialogs.requests().size(), 1U);
  // The colon and the trailing dots of the cape's name are dropped for the suggested file name.
  EXPECT_EQ(app_.dialogs.requests()[0].file_name, "My cape.png");
  EXPECT_EQ(app_.dialogs.requests()[0].filters[0].name, "PNG");

  const fs::path target = dir_ / "saved" / "cape.png";
  test::write_file(target, "old contents");
  app_.dialogs.set_answer(target);
  EXPECT_EQ(value_of(call("download_cape", args)), true);
  EXPECT_EQ(test::read_file(target), png);
  // One download per call, the cancelled one included.
  EXPECT_EQ(requests("GET", "/v1/community/capes/" + key.substr(7) + "/download").size(), 2U);

  // A folder where the file should go: "io", and the folder is untouched.
  fs::create_directories(dir_ / "saved" / "folder.png" / "inside");
  app_.dialogs.set_answer(dir_ / "saved" / "folder.png");
  EXPECT_EQ(code_of(call("download_cape", args)), "io");
  EXPECT_TRUE(fs::exists(dir_ / "saved" / "folder.png" / "inside"));

  // Only the first 8 characters of the id, so the key names no cape in the view.
  EXPECT_EQ(code_of(call("download_cape", {{"account", "Steve"}, {"key", "custom:" + key.substr(7).substr(0, 8)}})),
            "cape.notAllowed");
}

class CapeAnswerTest : public CapeFixture {};

TEST_F(CapeAnswerTest, BadAnswersGiveClearKeysAndStoreNothing) {
  // A library of the wrong shape, or over its limit: the refresh shows the local view, nothing is written.
  HttpScript wrong;
  wrong.method = "GET";
  wrong.path = "/v1/community/capes";
  wrong.times = 0;
  wrong.body = R"({"minecraftUuid":5,"selection":"none"})";
  fake_.script(wrong);
  EXPECT_EQ(capes(true)["mode"], "unavailable");
  // Drops the script and the player with it, so Steve has to be added again.
  fake_.reset();
  fake_.add_player("Steve", kSteveUuid, kSteveToken);
  // Keeps method, path and times; the body goes because the oversized answer takes its place.
  HttpScript oversized = wrong;
  oversized.body.reset();
  oversized.oversizeBytes = 4194305;
  fake_.script(oversized);
  EXPECT_EQ(capes(true)["mode"], "unavailable");
  EXPECT_FALSE(fs::exists(cape_cache() / ("view-" + std::string(kSteveUuid) + ".json")));
  fake_.reset();
  fake_.add_player("Steve", kSteveUuid, kSteveToken);
  const auto before = remembered();

  // An upload answered with another player's document: "unreadable list", nothing remembered.
  HttpScript foreign;
  foreign.method = "POST";
  foreign.path = "/v1/community/capes";
  foreign.body = R"({"minecraftUuid":"1f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9","selection":{"kind":"none","revision":1}})";
  fake_.script(foreign);
  EXPECT_EQ(error_of(call("upload_cape", upload("Cape", fake_png("x"), kRequestId))),
            (json{{"code", "cape.unavailable"}, {"detail", "unreadable list"}}));
  EXPECT_EQ(remembered(), before);

  // Refusals through the table.
  struct Case {
    int status;
    std::string body;
    json error;
  };
  // A wait given as text is ignored and 60 stands in. Statuses without a key of their own give
  // "HTTP", the status and the service's code; with no code the space remains, as in "HTTP 500 ".
  const Case cases[] = {
      {429, R"({"retryAfter":12})", {{"code", "cape.rateLimited"}, {"detail", "12"}}},
      {429, R"({"retryAfter":"12"})", {{"code", "cape.rateLimited"}, {"detail", "60"}}},
      {409, R"({"code":"CAPES_LIMIT"})", {{"code", "cape.limit"}, {"detail", nullptr}}},
      {413, "", {{"code", "cape.invalidImage"}, {"detail", nullptr}}},
      {404, R"({"code":"cape_not_found"})", {{"code", "cape.unavailable"}, {"detail", "HTTP 404 cape_not_found"}}},
      {500, "[1]", {{"code", "cape.unavailable"}, {"detail", "HTTP 500 "}}},
  };
  for (const Case& c : cases) {
    HttpScript refusal;
    refusal.method = "POST";
    refusal.path = "/v1/community/capes";
    refusal.status = c.status;
    refusal.body = c.body;
    fake_.script(refusal);
    EXPECT_EQ(error_of(call("upload_cape", upload("Cape", fake_png("x"), kRequestId))), c.error) << c.status;
  }
  EXPECT_EQ(remembered(), before);

  // A picture over its limit is no picture and leaves no file.
  const json view = value_of(call("upload_cape", upload("Cape", fake_png("big"), kRequestId)));
  HttpScript big;
  big.method = "GET";
  // ":id" stands for whichever id the upload was given.
  big.path = "/v1/community/capes/:id/image";
  big.oversizeBytes = 4194305;
  fake_.script(big);
  EXPECT_EQ(error_of(call("cape_image", {{"key", view["uploaded"]["key"]}})),
            (json{{"code", "cape.unavailable"}, {"detail", "answer over its limit"}}));
  EXPECT_FALSE(fs::exists(cape_cache() / (core::sha256_hex(fake_png("big")) + ".png")));
}

TEST_F(CapeAnswerTest, ASessionRefusedWith401IsOpenedAgainOnce) {
  ASSERT_EQ(capes(true)["mode"], "library");
  // The service no longer knows the session, so the next request gets 401.
  fake_.forget_bearers();
  EXPECT_EQ(value_of(call("upload_cape", upload("Cape", fake_png("x"), kRequestId)))["mode"], "library");
  // The refused upload is sent once more in a new session: two posts, and a second handshake after
  // the one from capes(true).
  EXPECT_EQ(requests("POST", "/v1/community/capes").size(), 2U);
  EXPECT_EQ(fake_.count("handshake"), 2U);
}

}  // namespace
}  // namespace tesk::capes
