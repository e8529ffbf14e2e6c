#pragma once
// What the update commands need from outside: the sign-in services, the beta
// service's endpoints, and the waits, clocks and programs that tests replace.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "accounts/session.h"
#include "core/app_handle.h"
#include "core/busy.h"
#include "game/beta/beta_endpoints.h"
#include "update/get_json.h"

namespace tesk::update {

// How the installer helper is started and waited for.
struct HelperOptions {
  std::filesystem::path shell = "/bin/sh";
  std::chrono::milliseconds ready_limit{15000};
  std::chrono::milliseconds poll{50};
};

struct UpdateServices {
  std::shared_ptr<const accounts::SessionServices> sessions;
  game::BetaEndpoints beta{};
  // The pauses between the attempts of get_json.
  RetryPause pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  // The clock of the beta step's wait for a running sign-in.
  core::WaitClock sign_in_clock = core::system_wait_clock();
  // The running launcher's file.
  std::function<std::optional<std::filesystem::path>()> executable;
  HelperOptions helper{};
  // The process the helper waits for (id, start time); this one when empty.
  std::optional<std::pair<int, std::uint64_t>> helper_parent;
  // Between "restarting" and the request to exit.
  std::chrono::milliseconds exit_delay{300};
  // Ends the launcher with exit code 0 through the shell.
  std::function<void(core::AppHandle&)> exit_app;
};

// The production wiring on the given sign-in services.
[[nodiscard]] UpdateServices default_update_services(std::shared_ptr<const accounts::SessionServices> sessions);

}  // namespace tesk::update
