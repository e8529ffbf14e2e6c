/*
 * Opens the stored account tokens in three phases. The protection and the seals are copied out
 * under the accounts lock, the key is settled with no lock held, and the lock is taken again to
 * read the tokens into the store. The change event and the refresh follow after that lock is
 * released.
 */
#include "accounts/token_opening.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "accounts/session.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "core/app_handle.h"
#include "core/core.h"

namespace tesk::accounts {

void open_account_tokens(core::AppHandle& app, const std::shared_ptr<core::Core>& core,
                         const std::shared_ptr<const SessionServices>& services) {
  std::shared_ptr<platform::DataProtection> protection;
  std::vector<std::string> seals;
  {
    auto accounts = core->accounts->lock();
    // Nothing stored to read: the key is settled when a sign-in first needs it.
    if (std::ranges::none_of(accounts->accounts, [](const Account& account) { return account.stored.has_value(); }))
      return;
    protection = accounts->protection;
    seals = stored_seals(*accounts);
  }
  bool settled = false;
  if (protection) {
    auto outcome = protection->settle_key(seals);
    settled = outcome.has_value();
    // The reason names places, never a key or a token.
    if (!settled)
      std::fprintf(stderr, "tesk: the account tokens cannot be sealed or read: %s\n", outcome.error().c_str());
  }
  bool refresh = false;
  bool changed = false;
  {
    auto accounts = core->accounts->lock();
    changed = open_stored_tokens(*accounts, settled);
    // Taken and cleared under the same lock that opens the tokens, so one request starts at most
    // one refresh.
    refresh = std::exchange(accounts->refreshWanted, false);
  }
  if (changed) emit_accounts_changed(app.events(), *core->accounts);
  if (refresh && services) start_account_refresh(app, core, services);
}

void start_opening_account_tokens(core::AppHandle& app, std::shared_ptr<core::Core> core,
                                  std::shared_ptr<const SessionServices> services) {
  // app is held by reference and must outlive the job, while core is kept alive by the job.
  // services is copied, not moved, because it is tested right below.
  auto job = [&app, core = std::move(core), services] { open_account_tokens(app, core, services); };
  if (services && services->spawn) {
    services->spawn(std::move(job));
  } else {
    job();
  }
}

}  // namespace tesk::accounts
