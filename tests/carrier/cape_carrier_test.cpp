// The carrier on the real cape road: its online service, session-server join,
// texture host and Microsoft sign-in are the loopback fake, and the page's
// eight cape commands answer over HTTP as the page sends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "carrier/carrier_process.h"
#include "core/digest.h"
#include "core/http_client.h"
#include "core/text.h"
#include "fakes/online/cape_service.h"
#include "fakes/online/online_fake.h"
#include "fakes/online/sign_in_service.h"
#include "support/polling.h"
#include "support/sign_in_env.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

using json = nlohmann::json;
constexpr const char* kUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

class CapeCarrierTest : public ::testing::Test {
 protected:
  CapeCarrierTest()
      : online_env_("TESK_ONLINE_URL", fake_.base_url().c_str()),
        join_env_("TESK_JOIN_URL", fake_.join_url().c_str()),
        texture_env_("TESK_TEXTURE_URL", fake_.texture_base().c_str()),
        save_as_env_("TESK_CARRIER_SAVE_AS", (dir_.path() / "saved" / "Road.png").c_str()),
        sign_in_env_(fake_.base_url()) {
    service_ = online::install_cape_routes(fake_);
    online::install_sign_in_routes(fake_)->add_account("refresh", {"Steve", kUuid, "steve-token"});
    fake_.add_player("Steve", kUuid, "steve-token");
    // A signed-in account as the launcher stores it (tokens in the clear are sealed on load).
    write_file(dir_ / "data" / "config" / "Account.json", json{{"Accounts",
                                                                {{{"Access Token", "steve-token"},
                                                                  {"Account Type", "MICROSOFT"},
                                                                  {"Name", "Steve"},
                                                                  {"Refresh Token", "refresh"},
                                                                  {"UUID", "0f1e2d3c4b5a49788695a4b3c2d1e0f9"}}}},
                                                               {"Current Account", "Steve"}}
                                                              .dump());
  }

  // One command as the page sends it: the reply's status and body.
  std::pair<long, json> command(const std::string& base, const std::string& name, const json& args) {
    core::HttpRequest request;
    request.method = "POST";
    request.url = base + "/_cmd/" + name;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = args.dump();
    const auto response = core::http_client().send(request);
    EXPECT_TRUE(response) << name;
    if (!response) return {0, nullptr};
    return {response->head.status, json::parse(response->body, nullptr, false)};
  }

  TempDir dir_;
  online::OnlineFake fake_;
  std::shared_ptr<online::CapeService> service_;
  ScopedEnv online_env_;
  ScopedEnv join_env_;
  ScopedEnv texture_env_;
  ScopedEnv save_as_env_;  // the carrier's save dialog answers this path
  SignInEnv sign_in_env_;
};

// Once the page is up the seeded account is renewed, on this machine: the
// fake sees the whole sign-in chain, and the account comes out of it online.
TEST_F(CapeCarrierTest, TheSeededAccountIsRenewedAgainstTheFake) {
  CarrierProcess carrier(dir_.path(), {"--port", "0"});
  const auto base = carrier.first_line();
  ASSERT_TRUE(base) << carrier.error_output();
  ASSERT_EQ(command(*base, "page_ready", json::object()).first, 200);
  const auto asked = [&](std::string_view path) {
    return std::ranges::any_of(fake_.log(), [&](const online::LoggedEvent& event) { return event.path == path; });
  };
  ASSERT_TRUE(wait_until([&] { return asked("/minecraft/profile"); }, std::chrono::seconds(20)));
  for (const char* path :
       {"/oauth20_token.srf", "/user/authenticate", "/xsts/authorize", "/authentication/login_with_xbox"})
    EXPECT_TRUE(asked(path)) << path;
  json accounts;
  EXPECT_TRUE(wait_until(
      [&] {
        accounts = command(*base, "boot", json::object()).second["accounts"];
        return accounts.dump().find(R"("state":"online")") != std::string::npos;
      },
      std::chrono::seconds(20)))
      << accounts.dump();
  EXPECT_EQ(carrier.stop().exited, true);
}

TEST_F(CapeCarrierTest, EveryCapeCommandAnswersOnTheRealRoad) {
  CarrierProcess carrier(dir_.path(), {"--port", "0"});
  const auto base = carrier.first_line();
  ASSERT_TRUE(base) << carrier.error_output();

  auto [status, view] = command(*base, "capes", {{"refresh", true}});
  ASSERT_EQ(status, 200) << view.dump();
  EXPECT_EQ(view["mode"], "library");

  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "carrier cape";
  const std::string request_id = "6a1f3b2c-9d4e-4f5a-8b6c-7d8e9f0a1b2c";
  std::tie(status, view) = command(
      *base, "upload_cape",
      {{"account", "Steve"}, {"name", "Road"}, {"pngBase64", core::base64_encode(png)}, {"requestId", request_id}});
  ASSERT_EQ(status, 200) << view.dump();
  const std::string key = view["uploaded"]["key"];

  // The upload comes back in capes, and its picture through cape_image.
  std::tie(status, view) = command(*base, "capes", {{"refresh", true}});
  bool listed = false;
  for (const json& item : view["items"]) listed = listed || item["key"] == key;
  EXPECT_TRUE(listed) << view.dump();
  std::tie(status, view) = command(*base, "cape_image", {{"key", key}});
  EXPECT_EQ(view, core::png_data_url(png));

  std::tie(status, view) = command(*base, "wear_cape", {{"key", key}});
  EXPECT_EQ(status, 200) << view.dump();
  EXPECT_EQ(view["worn"], key);
  std::tie(status, view) =
      command(*base, "rename_cape", {{"account", "Steve"}, {"key", key}, {"name", "Renamed"}, {"revision", 1}});
  EXPECT_EQ(status, 200) << view.dump();
  // The carrier's save dialog answers a path: the picture is written there.
  std::tie(status, view) = command(*base, "download_cape", {{"account", "Steve"}, {"key", key}});
  EXPECT_EQ(view, true) << view.dump();
  EXPECT_EQ(read_file(dir_.path() / "saved" / "Road.png"), png);
  std::tie(status, view) = command(*base, "upload_animated_cape",
                                   {{"account", "Steve"},
                                    {"key", "animated:bbbbbbbb-0000-4000-8000-000000000001"},
                                    {"pngBase64", core::base64_encode(png)},
                                    {"frames", 2},
                                    {"delays", {5, 5}},
                                    {"revision", 1},
                                    {"requestId", request_id}});
  EXPECT_EQ(view["code"], "cape.gone") << view.dump();
  std::tie(status, view) = command(*base, "delete_cape", {{"account", "Steve"}, {"key", key}, {"revision", 2}});
  EXPECT_EQ(status, 200) << view.dump();
  EXPECT_EQ(carrier.stop().exited, true);
}

}  // namespace
}  // namespace tesk::test
