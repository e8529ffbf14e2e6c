#pragma once
// Keeping a stored Microsoft account's tokens current: in the background once
// the page is up or the player switched accounts, on demand before anything
// that needs a valid game token, and after the online service refused one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account.h"
#include "accounts/endpoints.h"
#include "core/busy.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
class AppHandle;
class Dispatcher;
}  // namespace tesk::core

namespace tesk::accounts {

struct SignInResult;

enum class SessionLogClass : std::uint8_t { Info, Warn };  // "l-info", "l-warn"

// What a renewal needs from outside the accounts: the services, the launch
// log (owned by the game side, so it comes in as a function), the picture
// refresh, the pause between attempts and how a background job is started.
struct SessionServices {
  MicrosoftEndpoints endpoints{};
  // Gets whole lines ("INFO ...", "WARN ..."); called without any lock held.
  std::function<void(core::AppHandle&, core::Core&, SessionLogClass, std::string_view line)> log;
  // The account's cached skin and head from its profile's skin URL.
  std::function<void(std::string_view name, const std::optional<std::string>& skin_url)> refresh_skin;
  std::function<void(std::chrono::milliseconds)> sleep;
  // The current account changed, so what the last update check found for the
  // old one no longer applies (none: nothing to drop).
  std::function<void(core::Core&)> account_changed;
  // Runs the job on a thread of its own and returns at once.
  std::function<void(std::function<void()>)> spawn;
  // Where the sign-in's browser comes back to (0: any free port), and the
  // clock of its wait.
  std::uint16_t login_port = kLoginPort;
  core::WaitClock login_clock = core::system_wait_clock();
};

// The production wiring minus the log: the hosts (as the TESK_ variables put
// them when the services are made), real sleeps, detached threads.
[[nodiscard]] SessionServices default_session_services();

// The account a launch, check, repair or update goes on with. OFFLINE accounts
// come back unchanged. allow_offline only for the stable launch's fallback: an
// unreachable sign-in then keeps the saved tokens.
[[nodiscard]] core::Result<Account> ensure_account_session(core::AppHandle& app, core::Core& core, Account account,
                                                           bool allow_offline, const SessionServices& services);

// Stores the signed-in account (online, made current) under the accounts lock.
[[nodiscard]] core::Result<void> store_signed_in_account(core::Core& core, const SignInResult& result);

// After the online service refused the token: a full renewal (or waiting for
// the one already running), then the current account when it is still this
// one. Nothing is logged and no state changes except through a successful save.
[[nodiscard]] std::optional<Account> renew_current_account(core::Core& core, Account account,
                                                           const SessionServices& services);

// Marks the current Microsoft account verifying and renews it in the
// background (three attempts at most). Skipped silently while another sign-in
// or a launch, repair or update holds the busy flags.
void start_account_refresh(core::AppHandle& app, std::shared_ptr<core::Core> core,
                           std::shared_ptr<const SessionServices> services);

// page_ready (sync): starts the background refresh and answers null;
// login_microsoft (async) and cancel_login (sync).
void register_session_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SessionServices> services);

}  // namespace tesk::accounts
