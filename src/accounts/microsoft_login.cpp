/*
 * Runs the interactive Microsoft sign-in as one command and lets a second command cancel it.
 * login_microsoft passes the busy guard, publishes a cancel flag in loginCancel and calls sign_in,
 * which opens the listener and the window, waits for the code, exchanges it and stores the
 * account. cancel_login and both window callbacks act only by setting flags, and wait_for_redirect
 * polls the cancel flag. After success or failure alike, login_microsoft withdraws the flag,
 * clears signingIn and closes the window before it answers.
 */
#include "accounts/microsoft_login.h"

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "accounts/login_redirect.h"
#include "accounts/microsoft.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "accounts/view_json.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "core/digest.h"
#include "core/try.h"
#include "core/url_policy.h"
#include "platform/loopback_socket.h"

namespace tesk::accounts {
namespace {

using core::CommandContext;
using core::Outcome;
using json = nlohmann::ordered_json;

// Also used to close the window at the end of login_microsoft, so opening and closing must share
// it.
constexpr std::string_view kWindowLabel = "ms-login";

core::OutsidePageWindow sign_in_window(std::string url) {
  return {.label = std::string(kWindowLabel),
          .title = "Tesk Launcher \xC2\xB7 Microsoft",
          .url = std::move(url),
          .width = 520,
          .height = 680,
          .failed = nullptr,
          .load_limit = core::kPageLoadLimit};
}

// From the listener to the stored account; what the command answers.
core::Result<json> sign_in(CommandContext& context, const std::optional<std::string>& expected,
                           const core::CancelFlag& cancel, const SessionServices& services) {
  auto& core = *context.core;
  // Opened before the window, so that the redirect has somewhere to arrive. A port that cannot be
  // opened is reported as another sign-in in progress.
  auto listener = platform::LoopbackListener::open(services.login_port);
  if (!listener) return std::unexpected(core::error_key("login.inProgressWait"));
  if (const auto failed = listener->set_nonblocking()) return std::unexpected(core::error_io("io", failed));

  const std::string state = core::random_state_token();
  // Uses the port the listener reports, and the same string goes to authorize_url and
  // exchange_code, which must agree on it.
  const std::string redirect_uri = login_redirect_uri(listener->port());
  const std::string url = authorize_url(services.endpoints, redirect_uri, state);
  if (!core::parse_url(url)) return std::unexpected(core::error_key("login.windowOpenFailed"));

  // Closing the window by hand during the wait is the player's cancel; a
  // sign-in page that cannot be shown ends the wait as a network failure.
  auto unreachable = std::make_shared<std::atomic<bool>>(false);
  auto window = sign_in_window(url);
  window.failed = [cancel, unreachable](const std::string&) {
    // Set before cancel: the wait ends on cancel, and the check after it must already find the
    // reason.
    unreachable->store(true);
    cancel->store(true);
  };
  if (auto opened = context.app.open_outside_window(window, [cancel] { cancel->store(true); }); !opened) {
    return std::unexpected(core::error_task("login.windowOpenFailed", core::TaskError{opened.error()}));
  }

  auto code = wait_for_redirect(*listener, state, cancel, services.login_clock);
  // The failure callback ends the wait through cancel, which would read as "login.cancelled"; this
  // reports the network error instead.
  if (!code && unreachable->load()) return std::unexpected(core::error_key("login.network"));
  if (!code) return std::unexpected(code.error());
  auto result = TESK_TRY(exchange_code(services.endpoints, *code, redirect_uri));

  if (expected) {
    std::optional<AccountIdentity> stored;
    {
      // Copies the stored identity out, so the accounts lock is held for the lookup only and is
      // free again before the account is stored.
      auto accounts = core.accounts->lock();
      stored = find_account(*accounts, *expected);
    }
    // If the expected account is no longer stored, there is nothing to compare and the signed-in
    // account is stored as it is.
    if (stored) {
      TESK_TRY(check_same_account(stored, result));
    }
  }
  TESK_TRY(store_signed_in_account(core, result));
  if (services.refresh_skin) services.refresh_skin(result.name, result.skinUrl);
  auto accounts = core.accounts->lock();
  return accounts_view_json(accounts_view(*accounts));
}

void mark_failed(core::Core& core, std::string_view name) {
  auto accounts = core.accounts->lock();
  for (auto& entry : accounts->accounts) {
    if (entry.name == name) entry.state = AccountState::Failed;
  }
}

Outcome login_microsoft(CommandContext& context, const core::Args& args, const SessionServices& services) {
  auto expected = TESK_TRY(args.optional_text("expected"));
  auto& core = *context.core;
  {
    // The inner scope releases the busy lock before sign_in, which can wait for minutes while
    // other code needs that lock.
    auto busy = core.busy.lock();
    TESK_TRY(core::login_guard(*busy));
  }
  // A fresh flag for each sign-in keeps a late callback from an earlier window from cancelling
  // this one.
  const core::CancelFlag cancel = core::make_cancel_flag();
  *core.loginCancel.lock() = cancel;

  auto outcome = sign_in(context, expected, cancel, services);

  // Withdrawn first, so a cancel_login that comes from here on finds no flag and does nothing.
  core.loginCancel.lock()->reset();
  // Runs before signingIn is cleared, so the account change is passed on before the sign-in counts
  // as over.
  if (outcome && services.account_changed) services.account_changed(core);
  core.busy.lock()->signingIn = false;
  context.app.close_outside_window(std::string(kWindowLabel));

  if (outcome) {
    emit_accounts_changed(context.app.events(), *core.accounts);
    return std::move(*outcome);
  }
  // A failed re-authorization, cancelled ones included, marks the named account Failed and
  // announces it. Without expected there is no stored entry to mark.
  if (expected) {
    mark_failed(core, *expected);
    emit_accounts_changed(context.app.events(), *core.accounts);
  }
  return std::unexpected(outcome.error());
}

// Returns at once; the clean-up is left to login_microsoft. The flag is polled only while waiting
// for the redirect, so a cancel after the code has arrived does not stop the exchange.
Outcome cancel_login(CommandContext& context, const core::Args&) {
  auto flag = context.core->loginCancel.lock();
  if (*flag) (**flag)->store(true);
  return json(nullptr);
}

}  // namespace

void register_login_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SessionServices> services) {
  // The handler holds its own share of services, which keeps them alive as long as the command is
  // registered.
  dispatcher.add_async("login_microsoft",
                       [services = std::move(services)](CommandContext& context, const core::Args& args) {
                         return login_microsoft(context, args, *services);
                       });
  dispatcher.add_sync("cancel_login", cancel_login);
}

}  // namespace tesk::accounts
