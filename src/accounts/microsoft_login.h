#pragma once
// Adding or re-authorizing a Microsoft account: the sign-in page in a window
// of its own, the code back on the loopback listener, then the service chain.

#include <memory>

#include "accounts/session.h"
#include "core/dispatcher.h"

namespace tesk::accounts {

// login_microsoft {expected} (async, answers the accounts view) and
// cancel_login (sync, answers null).
void register_login_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SessionServices> services);

}  // namespace tesk::accounts
