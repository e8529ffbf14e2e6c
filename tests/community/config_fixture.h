#pragma once
// A back end whose web API serves a configuration library and whose online
// service holds the player's favourites and backups, over a temporary game
// folder; the player is a linked Microsoft account.

#include <string>

#include "community_fixture.h"
#include "fakes/online/config_cloud.h"
#include "fakes/web_api/config_library.h"
#include "profile_fixture.h"

namespace tesk::community {

class ConfigFixture : public test::ProfileFixtureOn<CommunityFixture> {
 protected:
  void SetUp() override {
    ProfileFixtureOn::SetUp();
    library_ = test::web::install_config_library(web_);
    cloud_ = test::online::install_config_cloud(online_);
    online_.grant_capabilities({"favorite_add_v1", "private_backups_v1"});
    add_microsoft_account();
  }

  core::Reply install(const std::string& kind, const std::string& id, const std::string& title, bool activate,
                      const std::string& file_id, const std::string& record_id) {
    return call("install_config", {{"kind", kind},
                                   {"id", id},
                                   {"title", title},
                                   {"activate", activate},
                                   {"fileId", file_id},
                                   {"recordId", record_id}});
  }

  // A UUID text numbered by n, so every test's ids stay readable.
  static std::string uuid(int n) {
    const auto digits = std::to_string(n);
    return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
  }

  std::shared_ptr<test::web::ConfigLibrary> library_;
  std::shared_ptr<test::online::ConfigCloud> cloud_;
};

}  // namespace tesk::community
