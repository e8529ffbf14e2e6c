#pragma once
// Where the beta service and the game session server's join call live. Both
// are chosen when the launcher is built, and nothing in the environment or the
// settings can move them off this machine: the bearer and the player's
// Minecraft token go nowhere else.

#include <string>
#include <string_view>

#include "build_settings.h"

namespace tesk::game {

inline constexpr std::string_view kBetaServiceBase = build_settings::kBetaServiceBase;
inline constexpr std::string_view kSessionJoinUrl = build_settings::kSessionJoinUrl;

class BetaEndpoints {
 public:
  BetaEndpoints() = default;

  [[nodiscard]] const std::string& base() const { return base_; }
  [[nodiscard]] const std::string& join() const { return join_; }
  // Plain http is accepted only for endpoints made by loopback_beta_endpoints.
  [[nodiscard]] bool allows_loopback_http() const { return loopback_http_; }

 private:
  friend BetaEndpoints loopback_beta_endpoints(std::string base, std::string join);

  std::string base_{kBetaServiceBase};
  std::string join_{kSessionJoinUrl};
  bool loopback_http_ = false;
};

// The built-in hosts, or where TESK_BETA_URL and TESK_JOIN_URL point when they
// name this machine (127.0.0.1 or [::1]), as tests do for their fakes. A
// variable naming any other host is ignored.
[[nodiscard]] BetaEndpoints beta_endpoints_from_env();

}  // namespace tesk::game
