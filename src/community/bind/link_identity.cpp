/*
 * Settles which account a community action speaks for and maps session failures to community error
 * keys. link_identity reads the current account, waits for a sign-in in progress and reads it
 * again, so the account it returns is as fresh as that wait allows.
 */
#include "community/bind/link_identity.h"

#include "accounts/store.h"
#include "capes/capes_views.h"
#include "core/core.h"

namespace tesk::community {

core::Result<LinkIdentity> link_identity(core::Core& core) {
  auto first = capes::require_current_account(core);
  if (!first) return std::unexpected(first.error());
  if (first->kind == accounts::AccountKind::Offline) return std::unexpected(core::error_key("community.offline"));
  if (core::is_game_active(core.busy)) return std::unexpected(core::error_key("community.gameBusy"));
  core::wait_sign_in(core.busy);
  auto again = core.accounts->with([](const accounts::AccountStore& store) {
    return accounts::clone_account(accounts::current_account(store));
  });
  // The account may have been removed or switched during the wait. Going on would act for an
  // account that did not pass the checks above.
  if (!again || again->name != first->name) return std::unexpected(core::error_key("community.unavailable"));
  auto identity = capes::online_identity(*again);
  if (!identity) return std::unexpected(core::error_key("community.unavailable"));
  return LinkIdentity{std::move(*again), std::move(*identity)};
}

core::CommandError link_session_error(const capes::SessionError& error) {
  switch (error.kind) {
    case capes::SessionErrorKind::Refused:
      return core::error_key("community.notLinked");
    case capes::SessionErrorKind::AuthFailed:
      return core::error_key("community.loginExpired");
    case capes::SessionErrorKind::RateLimited:
      return core::error_number("community.rateLimited", error.retryAfter);
    // Leaves the switch for the shared fallback below, which also serves a value outside the
    // listed kinds.
    case capes::SessionErrorKind::Unavailable:
      break;
  }
  return core::error_key("community.unavailable");
}

}  // namespace tesk::community
