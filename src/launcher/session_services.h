#pragma once
// The account renewals as the launcher runs them: real services, real pauses,
// and their lines in the launch log.

#include "accounts/session.h"

namespace tesk::launcher {

[[nodiscard]] accounts::SessionServices launcher_session_services();

}  // namespace tesk::launcher
