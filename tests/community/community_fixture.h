#pragma once
// A back end on temporary folders whose online service is the loopback fake
// with its community routes, whose web API is the web-API fake, and a
// Microsoft account both know.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/store.h"
#include "community/community_services.h"
#include "fakes/online/community_service.h"
#include "fakes/online/online_fake.h"
#include "fakes/web_api/web_api_fake.h"
#include "support/command_fixture.h"
#include "support/polling.h"

namespace tesk::community {

inline constexpr const char* kSteveUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
inline constexpr const char* kStevePlainUuid = "0f1e2d3c4b5a49788695a4b3c2d1e0f9";
inline constexpr const char* kSteveToken = "steve-game-token";

class CommunityFixture : public test::CommandFixture {
 protected:
  CommunityFixture()
      : online_env_("TESK_ONLINE_URL", online_.base_url().c_str()),
        join_env_("TESK_JOIN_URL", online_.join_url().c_str()),
        texture_env_("TESK_TEXTURE_URL", online_.texture_base().c_str()),
        web_env_("TESK_WEB_API_URL", web_.base_url().c_str()) {}

  void SetUp() override {
    CommandFixture::SetUp();
    community_ = test::online::install_community_routes(online_);
    online_.add_player("Steve", kSteveUuid, kSteveToken);
  }

  void TearDown() override {
    // No keep-alive thread outlives the test's fake.
    online_.close_sessions(false);
    EXPECT_TRUE(test::wait_until([&] { return online_.open_sessions() == 0; }, std::chrono::seconds(10)));
  }

  void add_microsoft_account() {
    add_account({"Steve", kStevePlainUuid, "refresh", kSteveToken, accounts::AccountKind::Microsoft});
  }
  void add_account(accounts::Account account) {
    auto store = core_->accounts->lock();
    store->current = account.name;
    store->accounts.push_back(std::move(account));
  }

  // Requests the launcher sent to the online service for this path.
  std::size_t online_requests(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& event : online_.log())
      if (event.kind == "request" && event.path == path) ++count;
    return count;
  }

  static nlohmann::json error_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return nlohmann::json::parse(reply.body);
  }

  // The renewal of a refused sign-in asks the online fake too, which knows no
  // Microsoft route: every renewal fails, and nothing leaves this machine.
  CommunityServices loopback_services() const {
    accounts::SessionServices sessions = accounts::default_session_services();
    const std::string base = online_.base_url();
    sessions.endpoints.identity_base = base;
    sessions.endpoints.user_auth_base = base;
    sessions.endpoints.xsts_base = base;
    sessions.endpoints.minecraft_base = base;
    return CommunityServices{std::make_shared<const accounts::SessionServices>(std::move(sessions))};
  }

  test::online::OnlineFake online_;
  CommunityServices services_ = loopback_services();
  test::web::WebApiFake web_;
  std::shared_ptr<test::online::CommunityService> community_;
  test::ScopedEnv online_env_;
  test::ScopedEnv join_env_;
  test::ScopedEnv texture_env_;
  test::ScopedEnv web_env_;
};

}  // namespace tesk::community
