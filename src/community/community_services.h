#pragma once
// What the community commands need from outside the community: how a refused
// account is renewed (the accounts' sign-in services) and how long a caller
// waits for a sign-in that is running.

#include <memory>

#include "accounts/session.h"
#include "core/busy.h"

namespace tesk::community {

struct CommunityServices {
  std::shared_ptr<const accounts::SessionServices> sessions;
  core::WaitClock signInClock = core::system_wait_clock();
};

}  // namespace tesk::community
