#pragma once
// The Microsoft sign-in chain on the online fake's port, so that a launcher
// whose account a test seeded renews it without leaving this machine: the
// identity service's token call, the Xbox user and XSTS calls, the Minecraft
// sign-in and the profile, each at its real path. A refresh token registered
// for a player renews to that player's access token (the one the fake's
// session and join know); any other is refused as the real service would.
// Tests register through the handle; the executable through
// POST /_fake/sign-in {"refreshToken", "name", "uuid", "accessToken"}.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fakes/online/online_fake.h"

namespace tesk::test::online {

struct SignInAccount {
  std::string name;
  std::string uuid;  // dashed or not
  std::string accessToken;
};

class SignInService {
 public:
  void add_account(std::string refresh_token, SignInAccount account);
  void reset();

 private:
  friend std::shared_ptr<SignInService> install_sign_in_routes(OnlineFake& fake);
  std::mutex mutex_;
  std::map<std::string, SignInAccount> by_refresh_token_;
};

// Adds the sign-in routes and their control route to the fake.
std::shared_ptr<SignInService> install_sign_in_routes(OnlineFake& fake);

}  // namespace tesk::test::online
