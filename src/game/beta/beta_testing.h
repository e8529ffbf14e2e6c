#pragma once
// For tests only: beta endpoints on this machine. The launcher itself calls
// this only through beta_endpoints_from_env, for URLs on this machine.

#include <string>

#include "game/beta/beta_endpoints.h"

namespace tesk::game {

// The endpoints with these URLs; http is then accepted, but only for a host
// on this machine (127.0.0.1, ::1).
[[nodiscard]] BetaEndpoints loopback_beta_endpoints(std::string base, std::string join);

}  // namespace tesk::game
