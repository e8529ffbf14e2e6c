#pragma once
// The community's side of the online-service fake: each player's community
// account record and activity record, served to their session, and the public
// count of players online. Tests set the state through the handle; the
// executable sets it through POST /_fake/community
// {"uuid", "account", "activity", "onlineCount"}: each optional, null removes
// a record, and "onlineCount" is a number or the raw body text to serve.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/online/online_fake.h"

namespace tesk::test::online {

class CommunityService {
 public:
  // Records by player uuid (dashed lower case); a player without one gets 404 {"code":"NOT_FOUND"}.
  void set_account(const std::string& uuid, std::optional<nlohmann::json> account);
  void set_activity(const std::string& uuid, std::optional<nlohmann::json> activity);
  // The body of GET /v1/stats/online, served as it is ({"count": N} by default).
  void set_online_body(std::string body);
  void set_online_count(std::uint64_t count);

  void reset();

 private:
  friend std::shared_ptr<CommunityService> install_community_routes(OnlineFake& fake);
  std::mutex mutex_;
  std::map<std::string, nlohmann::json> accounts_;
  std::map<std::string, nlohmann::json> activities_;
  std::string online_body_ = R"({"count":0})";
};

// The community capabilities a linked player is granted by the service.
inline constexpr const char* kAccountManageCapability = "account_manage_v1";
inline constexpr const char* kActivityCapability = "activity_v1";

// Adds the community routes and their control route to the fake.
std::shared_ptr<CommunityService> install_community_routes(OnlineFake& fake);

}  // namespace tesk::test::online
