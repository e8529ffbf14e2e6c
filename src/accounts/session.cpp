/*
 * Renews the sessions of stored Microsoft accounts and keeps the account list and its change
 * events in step. start_account_refresh works in the background with retries,
 * ensure_account_session makes one attempt while its caller waits, and renew_current_account
 * follows a refused token. The first two go through renew_once, the third calls
 * refresh_microsoft_login directly, and all of them save through store_signed_in_account. The
 * background and refused-token paths must win login_guard first and give the flag back with
 * clear_signing_in. Locks are taken for short steps, so work is done on copies of the account.
 */
#include "accounts/session.h"

#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "accounts/microsoft.h"
#include "accounts/profile_skins.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "core/app_handle.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/try.h"

namespace tesk::accounts {
namespace {

using namespace std::chrono_literals;

// Pauses before the second and the third background attempt.
constexpr std::chrono::milliseconds kRetryPauses[] = {2000ms, 6000ms};

// The log function is optional; default_session_services leaves it empty, and lines are then
// dropped.
void write_log(core::AppHandle& app, core::Core& core, const SessionServices& services, SessionLogClass cls,
               std::string_view line) {
  if (services.log) services.log(app, core, cls, line);
}

// Takes the accounts lock itself, so call it without holding that lock. It sends no event, which
// is why callers follow it with emit_changed. A name that is no longer in the list changes
// nothing.
void set_state(core::Core& core, std::string_view name, AccountState state) {
  auto accounts = core.accounts->lock();
  for (auto& entry : accounts->accounts) {
    if (entry.name == name) entry.state = state;
  }
}

void emit_changed(core::AppHandle& app, core::Core& core) { emit_accounts_changed(app.events(), *core.accounts); }

void clear_signing_in(core::Core& core) {
  auto busy = core.busy.lock();
  busy->signingIn = false;
}

// One renewal: the network first, then the store; no lock is held while waiting on a service.
core::Result<SignInResult> renew_once(core::Core& core, const Account& copy, const SessionServices& services) {
  auto result = refresh_if_needed(services.endpoints, copy.accessToken, copy.refreshToken);
  if (!result) return std::unexpected(result.error());
  // The identity is checked before the store, so a sign-in that turns out to belong to another
  // account is not saved.
  TESK_TRY(check_same_account(AccountIdentity{copy.name, copy.uuid}, *result));
  TESK_TRY(store_signed_in_account(core, *result));
  return result;
}

void background_renewal(core::AppHandle& app, core::Core& core, const SessionServices& services, const Account& copy) {
  auto outcome = renew_once(core, copy, services);
  // The first attempt is already made, so two pauses allow three in all. An unreachable service is
  // tried at once, 2 seconds after the first failure and 6 seconds after the second; a final error
  // ends the loop early.
  for (const auto pause : kRetryPauses) {
    if (outcome || is_final_login_error(outcome.error().code)) break;
    if (services.sleep) services.sleep(pause);
    outcome = renew_once(core, copy, services);
  }
  // The flag is lowered on success and failure alike, and only after the store, so a
  // renew_current_account that waited for it reads the renewed tokens.
  clear_signing_in(core);
  if (!outcome) {
    write_log(app, core, services, SessionLogClass::Warn, renew_failure_text(copy.name, outcome.error()));
    // Failed is for errors that another attempt cannot cure; SignedOut is for the rest, such as a
    // network that stayed away through all attempts.
    set_state(core, copy.name,
              is_final_login_error(outcome.error().code) ? AccountState::Failed : AccountState::SignedOut);
  } else {
    // A success sends two events: this one shows the renewed account without waiting for the
    // picture download, and the one at the end brings the new skin and head.
    emit_changed(app, core);
    if (services.refresh_skin) services.refresh_skin(outcome->name, outcome->skinUrl);
  }
  emit_changed(app, core);
}

}  // namespace

core::Result<void> store_signed_in_account(core::Core& core, const SignInResult& result) {
  // The fields are filled by position, refresh token before access token. Both are strings, so
  // swapping them would still compile.
  Account renewed{result.name,         result.uuid, result.refreshToken, result.accessToken, AccountKind::Microsoft,
                  AccountState::Online};
  // The tokens are sealed under the lock, so the key is settled before it is
  // taken: settling may wait on the keyring. A file whose tokens no key opened
  // is not written, so it gets no new key either.
  std::shared_ptr<platform::DataProtection> protection;
  {
    auto accounts = core.accounts->lock();
    if (!accounts->loadFailed) protection = accounts->protection;
  }
  // The shared pointer keeps the protection alive while the lock is released. The result of
  // settling is ignored here; what the caller learns is the result of upsert_account.
  if (protection) (void)protection->settle_key({});
  auto accounts = core.accounts->lock();
  return upsert_account(*accounts, std::move(renewed));
}

SessionServices default_session_services() {
  SessionServices services;
  services.endpoints = microsoft_endpoints_from_env();
  services.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  services.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
  // The endpoints are copied into the function, so it does not depend on the lifetime of this
  // services object.
  services.refresh_skin = [endpoints = services.endpoints](std::string_view name,
                                                           const std::optional<std::string>& url) {
    refresh_account_skin(endpoints, name, url);
  };
  return services;
}

core::Result<Account> ensure_account_session(core::AppHandle& app, core::Core& core, Account account,
                                             bool allow_offline, const SessionServices& services) {
  if (account.kind == AccountKind::Offline) return account;
  // Its tokens are still sealed: the key was not found (yet).
  if (tokens_unread(account)) return std::unexpected(core::error_key("account.storageFailure"));
  write_log(app, core, services, SessionLogClass::Info, "INFO Refreshing Microsoft account: " + account.name);
  set_state(core, account.name, AccountState::Verifying);
  emit_changed(app, core);

  auto renewed = renew_once(core, account, services);
  if (!renewed) {
    const auto& error = renewed.error();
    // Only an unreachable service allows the fallback. A refused login fails even with
    // allow_offline, since the service has then answered.
    if (allow_offline && error.code == "login.network") {
      write_log(app, core, services, SessionLogClass::Warn,
                "WARN Microsoft sign-in is unreachable; starting with the saved session");
      // The caller's copy was made before the list was set to Verifying, so its state is the one
      // to put back. The error path below does the same unless the error is final.
      set_state(core, account.name, account.state);
      emit_changed(app, core);
      return account;
    }
    write_log(app, core, services, SessionLogClass::Warn, renew_failure_text(account.name, error));
    set_state(core, account.name, is_final_login_error(error.code) ? AccountState::Failed : account.state);
    emit_changed(app, core);
    return std::unexpected(error);
  }
  emit_changed(app, core);

  // The pictures may take a while; the caller goes on meanwhile. Core and the
  // shell's handle outlive every job the back end starts.
  if (services.spawn) {
    // Name and URL are captured by value because the renewal result is gone once this function
    // returns. The event is sent even without a refresh function.
    services.spawn([&app, &core, refresh = services.refresh_skin, name = renewed->name, url = renewed->skinUrl] {
      if (refresh) refresh(name, url);
      emit_accounts_changed(app.events(), *core.accounts);
    });
  }

  // The answer is read back from the list: renew_once stored the new tokens there, while the
  // account passed in still holds the old ones.
  auto accounts = core.accounts->lock();
  auto current = clone_account(current_account(*accounts));
  if (!current) return std::unexpected(core::error_key("launch.noAccount"));
  return *current;
}

std::optional<Account> renew_current_account(core::Core& core, Account account, const SessionServices& services) {
  bool guarded = false;
  {
    auto busy = core.busy.lock();
    guarded = core::login_guard(*busy).has_value();
  }
  // Whoever wins the guard renews; any other caller waits for the sign-in already running and then
  // uses what it left in the list.
  if (guarded) {
    // Always a full renewal: the service has just refused the token we hold.
    bool renewed = false;
    if (auto result = refresh_microsoft_login(services.endpoints, account.refreshToken)) {
      // The order matters: the store runs only when the account matches, and renewed stays false
      // if either step fails.
      renewed = check_same_account(AccountIdentity{account.name, account.uuid}, *result) &&
                store_signed_in_account(core, *result);
    }
    clear_signing_in(core);
    if (!renewed) return std::nullopt;
  } else {
    core::wait_sign_in(core.busy);
  }

  auto accounts = core.accounts->lock();
  auto current = clone_account(current_account(*accounts));
  // If another account became current in the meantime, its tokens must not stand in for this
  // one's, so the answer is nothing.
  if (!current || current->name != account.name) return std::nullopt;
  return current;
}

void start_account_refresh(core::AppHandle& app, std::shared_ptr<core::Core> core,
                           std::shared_ptr<const SessionServices> services) {
  std::optional<Account> copy;
  {
    auto accounts = core->accounts->lock();
    copy = clone_account(current_account(*accounts));
    // The tokens are read once the key is found; the refresh follows then.
    if (copy && copy->kind == AccountKind::Microsoft && tokens_unread(*copy)) {
      if (!accounts->loadFailed) accounts->refreshWanted = true;
      return;
    }
  }
  if (!copy || copy->kind == AccountKind::Offline) return;
  {
    // The guard comes before the state change. If it is refused, the account is not left marked
    // Verifying with no job to clear that.
    auto busy = core->busy.lock();
    if (!core::login_guard(*busy)) return;
  }
  set_state(*core, copy->name, AccountState::Verifying);
  emit_changed(app, *core);

  // Core and services are captured as shared pointers, which keeps them alive on a detached
  // thread; app is only a reference and has to outlive the job.
  auto job = [&app, core, services, account = std::move(*copy)] { background_renewal(app, *core, *services, account); };
  // Without a spawn function the job runs right here, and the caller waits through every attempt
  // and pause.
  if (services->spawn) {
    services->spawn(std::move(job));
  } else {
    job();
  }
}

void register_session_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SessionServices> services) {
  dispatcher.add_sync(
      "page_ready", [shared = std::move(services)](core::CommandContext& context, const core::Args&) -> core::Outcome {
        // With a spawn function this returns once the job is handed over, so the synchronous
        // command does not wait for the network.
        start_account_refresh(context.app, context.core, shared);
        return nlohmann::ordered_json(nullptr);
      });
}

}  // namespace tesk::accounts
