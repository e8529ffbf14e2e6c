#pragma once
// For tests only: beta endpoints on this machine. The launcher itself never
// calls this; it always talks to the built-in hosts.

#include <string>

#include "game/beta/beta_endpoints.h"

namespace tesk::game {

// The endpoints with these URLs; http is then accepted, but only for a host
// on this machine (127.0.0.1, ::1).
[[nodiscard]] BetaEndpoints loopback_beta_endpoints(std::string base, std::string join);

}  // namespace tesk::game
