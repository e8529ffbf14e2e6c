#pragma once
// The account renewals as the launcher runs them: real services, real pauses,
// their lines in the launch log, and a change of account dropping the update
// found for the old one.

#include "accounts/session.h"

namespace tesk::core {
struct Core;
}  // namespace tesk::core

namespace tesk::launcher {

[[nodiscard]] accounts::SessionServices launcher_session_services();

// After the account or the channel changed: the next update check starts afresh.
void forget_pending_update(core::Core& core);

}  // namespace tesk::launcher
