#pragma once
// What the cape commands need from outside the capes: how a refused account is
// renewed (the accounts' sign-in services).

#include <memory>

#include "accounts/session.h"

namespace tesk::capes {

struct CapeServices {
  std::shared_ptr<const accounts::SessionServices> sessions;
};

}  // namespace tesk::capes
