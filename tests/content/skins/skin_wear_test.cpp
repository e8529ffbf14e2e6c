// Wearing a library skin: the upload for a Microsoft account with one renewal
// when the token is refused, the stored skin of an offline account.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "accounts/skins.h"
#include "accounts/view.h"
#include "content/skins/skin_fixture.h"
#include "core/files.h"

namespace tesk::content::skins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

class SkinWearTest : public SkinCommandsFixture {
 protected:
  // The profile service refuses the first upload as expired, then takes the
  // renewed token and names the texture host's copy of the skin.
  void serve_uploads(int refusals = 1) {
    sign_in_.minecraft.route("POST", "/minecraft/profile/skins", [this, refusals](const FakeRequest& request) {
      if (uploads_.fetch_add(1) < refusals) return accounts::json_answer(401, json::object());
      if (request.header("Authorization") != "Bearer " + sign_in_.mc_token) return accounts::json_answer(401, {});
      return accounts::json_answer(
          200, {{"skins", json::array({{{"state", "ACTIVE"}, {"url", "http://textures.test/skin/worn"}}})}});
    });
  }

  // Sends the call and notes the events that had been sent when it answered.
  std::pair<core::Reply, std::vector<std::string>> wear(const std::string& id) {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::pair<core::Reply, std::vector<std::string>>> result;
    dispatcher_->dispatch(core::Call{"skin_wear", json{{"id", id}}, {}}, [&](core::Reply reply) {
      std::vector<std::string> names;
      for (const auto& [name, payload] : app_.sink.events()) names.push_back(name);
      const std::scoped_lock lock(mutex);
      result.emplace(std::move(reply), std::move(names));
      answered.notify_all();
    });
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return result.has_value(); });
    return *result;
  }

  std::size_t requests_to(const test::LoopbackHttpServer& server, const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  std::atomic<int> uploads_{0};
};

TEST_F(SkinWearTest, AnExpiredTokenIsRenewedOnceAndTheSkinIsWorn) {
  // The texture host answers with the worn picture, or not at all: the cached
  // skin is the worn one either way.
  for (const bool texture_host_serves : {true, false}) {
    SCOPED_TRACE(texture_host_serves);
    start();
    SetUp();
    uploads_ = 0;
    const auto png = skin_png(texture_host_serves ? 20 : 21);
    textures_.route("GET", "/skin/worn",
                    texture_host_serves ? FakeResponse::text(200, png) : FakeResponse::text(404, ""));
    add_microsoft_account("old-access-secret");
    serve_uploads();
    const auto id = add("Worn", png)["items"][0]["id"].get<std::string>();
    const auto tokens_before = requests_to(sign_in_.identity, "/oauth20_token.srf");

    const auto [reply, events] = wear(id);
    const auto view = value_of(reply);
    EXPECT_EQ(view["worn"], id);
    EXPECT_EQ(view["account"], "MICROSOFT");
    EXPECT_EQ(requests_to(sign_in_.identity, "/oauth20_token.srf") - tokens_before, 1u);
    EXPECT_EQ(uploads_.load(), 2);
    EXPECT_NE(std::ranges::find(events, "accounts-changed"), events.end());
    {
      auto store = core_->accounts->lock();
      const auto* account = accounts::current_account(*store);
      ASSERT_NE(account, nullptr);
      EXPECT_EQ(account->accessToken, sign_in_.mc_token);
      EXPECT_EQ(account->refreshToken, sign_in_.issued_refresh);
    }
    EXPECT_EQ(core::read_file(*accounts::profile_skin_path("Steve")).value(), png);
    EXPECT_TRUE(fs::exists(*accounts::head_path("Steve")));
    EXPECT_TRUE(sign_in_.problems().empty());
  }
}

TEST_F(SkinWearTest, FailuresOfTheUploadAndTheRenewalAreAnswered) {
  add_microsoft_account("old-access-secret");
  const auto id = add("Worn", skin_png(22))["items"][0]["id"].get<std::string>();

  // Refused twice: the second refusal is the answer, and the renewed account stays.
  serve_uploads(2);
  EXPECT_EQ(error_of(wear(id).first)["code"], "skin.expired");
  EXPECT_EQ(uploads_.load(), 2);
  EXPECT_EQ(core_->accounts->lock()->accounts[0].accessToken, sign_in_.mc_token);

  // The renewal names another player: nothing more is uploaded.
  uploads_ = 0;
  sign_in_.ms_refresh = sign_in_.issued_refresh;  // the renewal just stored
  sign_in_.profile["id"] = "ffffffffffffffffffffffffffffffff";
  sign_in_.profile["name"] = "Other";
  EXPECT_EQ(error_of(wear(id).first)["code"], "login.accountMismatch");
  EXPECT_EQ(uploads_.load(), 1);

  for (const auto& [status, code] : std::vector<std::pair<int, std::string>>{
           {400, "skin.rejected"}, {429, "skin.tooOften"}, {500, "skin.uploadFailed"}}) {
    sign_in_.minecraft.route("POST", "/minecraft/profile/skins", FakeResponse::text(status, "{}"));
    EXPECT_EQ(error_of(wear(id).first)["code"], code) << status;
  }
  EXPECT_EQ(value_of(call("skin_library"))["worn"], nullptr);
}

TEST_F(SkinWearTest, AnOfflineAccountWearsTheSkinWithoutAnyRequest) {
  add_offline_account("Alex");
  const auto png = skin_png(23);
  const auto id = add("Worn", png)["items"][0]["id"].get<std::string>();
  const auto [reply, events] = wear(id);
  EXPECT_EQ(value_of(reply)["worn"], id);
  EXPECT_NE(std::ranges::find(events, "accounts-changed"), events.end());
  EXPECT_EQ(core::read_file(*accounts::account_skin_path("Alex")).value(), png);
  for (const auto* server : {&sign_in_.identity, &sign_in_.user_auth, &sign_in_.xsts, &sign_in_.minecraft, &textures_})
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SkinWearTest, WearingIsRefusedWithoutASkinAnAccountOrWhileLaunching) {
  const auto png = skin_png(24);
  const auto id = add("Worn", png)["items"][0]["id"].get<std::string>();
  EXPECT_EQ(error_of(wear(id).first), key("launch.noAccount"));
  add_offline_account("Alex");
  EXPECT_EQ(error_of(wear("ffffffffffffffffffff").first), key("skin.gone"));
  EXPECT_EQ(error_of(wear("../../config/Config").first), key("skin.gone"));

  core_->busy.lock()->launching = true;
  EXPECT_EQ(error_of(wear(id).first), key("launch.alreadyRunning"));
  // A game that runs does not stop a change of skin.
  {
    auto busy = core_->busy.lock();
    busy->launching = false;
    busy->running = true;
  }
  EXPECT_EQ(value_of(wear(id).first)["worn"], id);

  // The index still names the entry, but its picture is gone.
  fs::remove(skins() / (id + ".png"));
  EXPECT_EQ(error_of(wear(id).first), key("skin.gone"));
}

}  // namespace
}  // namespace tesk::content::skins
