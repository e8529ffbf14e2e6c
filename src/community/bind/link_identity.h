#pragma once
// Who a link flow or a site window speaks for: the current account, re-read
// after any sign-in in progress, and its identity on the online service.

#include "accounts/account.h"
#include "capes/online.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::community {

struct LinkIdentity {
  accounts::Account account;
  capes::OnlineIdentity identity;
};

// "cape.noAccount", "community.offline", "community.gameBusy" or "community.unavailable".
[[nodiscard]] core::Result<LinkIdentity> link_identity(core::Core& core);

// The session failures as community keys.
[[nodiscard]] core::CommandError link_session_error(const capes::SessionError& error);

}  // namespace tesk::community
