#pragma once
// What the game-files jobs (the check and the repair) take from outside: the
// hosts they ask, and how an account is renewed before a beta job. Tests
// point both at their own services.

#include <memory>

#include "accounts/session.h"
#include "game/endpoints.h"

namespace tesk::game {

struct GameJobServices {
  GameEndpoints endpoints{};
  std::shared_ptr<const accounts::SessionServices> sessions;  // none: the defaults
};

// The services' renewal, or the defaults when none were given.
[[nodiscard]] inline const accounts::SessionServices& job_sessions(const GameJobServices& services) {
  static const accounts::SessionServices defaults = accounts::default_session_services();
  return services.sessions ? *services.sessions : defaults;
}

}  // namespace tesk::game
