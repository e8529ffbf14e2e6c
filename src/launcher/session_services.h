#pragma once
// The account renewals as the launcher runs them: real services, real pauses,
// their lines in the launch log, and a change of account dropping the update
// found for the old one.

#include <memory>

#include "accounts/session.h"

namespace tesk::core {
struct Core;
}  // namespace tesk::core

namespace tesk::launcher {

[[nodiscard]] accounts::SessionServices launcher_session_services();

// Start-up's second step after load_core, once events can reach the page: the
// stored tokens are read on a thread of their own, whatever the keyring does.
void start_opening_account_tokens(core::AppHandle& app, std::shared_ptr<core::Core> core);

// After the account or the channel changed: the next update check starts afresh.
void forget_pending_update(core::Core& core);

}  // namespace tesk::launcher
