/*
 * Builds the cape list of the current account and decides how much of it comes from the network.
 * capes_view is the entry: an offline account gets a view based on the selection stored in the
 * game folder, another account a fetched, remembered or bare local one. Fetching opens a session,
 * then asks for the official capes and the library, and a failure on the way leads to a poorer
 * view, not to an error. Offline and fetched views are remembered for later calls.
 */
#include "capes/capes_views.h"

#include "accounts/store.h"
#include "capes/builtin.h"
#include "capes/capes_state.h"
#include "capes/game_file.h"
#include "capes/library_fetch.h"
#include "capes/official_requests.h"
#include "capes/player_uuid.h"
#include "capes/view_build.h"
#include "capes/view_cache.h"
#include "core/core.h"
#include "core/try.h"
#include "game/folder/directory.h"

namespace tesk::capes {
namespace {

CapesView unavailable_view(core::Core& core, const accounts::Account& account, bool client_jar) {
  // A remembered view keeps its items and worn cape and only changes its mode, so the page can go
  // on showing the last known list.
  if (auto cached = cached_capes_view(core, account)) {
    cached->mode = CapesMode::Unavailable;
    return std::move(*cached);
  }
  return local_capes_view(client_jar, CapesMode::Unavailable);
}

CapesView unbound_view(core::Core& core, const OnlineIdentity& identity, bool client_jar) {
  // A failed fetch counts as no official capes, which leaves "follow", "none" and the built-in
  // ones.
  const OfficialCapes official = fetch_official_capes(core.online->services(), identity).value_or(OfficialCapes{});
  const auto value = read_cape_selection(current_game_root(core), identity.uuid);
  CapesView view;
  view.mode = CapesMode::Unbound;
  view.worn = worn_key_from_selection(value, &official);
  view.items.push_back(basic_item("follow", active_texture_hash(official)));
  view.items.push_back(basic_item("none", std::nullopt));
  for (Item& item : official_items(official)) view.items.push_back(std::move(item));
  // The view of view.worn stays valid during the call because only view.items is changed.
  append_builtin_items(view.items, client_jar, std::string_view(view.worn));
  return view;
}

// The identity of the stored account of that name, as it is now.
std::optional<OnlineIdentity> stored_identity(core::Core& core, const std::string& name) {
  // The lock is held until the function returns, so the identity is derived before the list behind
  // the reference can change.
  auto store = core.accounts->lock();
  for (const accounts::Account& stored : store->accounts)
    if (stored.name == name) return online_identity(stored);
  return std::nullopt;
}

}  // namespace

core::Result<accounts::Account> require_current_account(core::Core& core) {
  // The account is copied under the lock, so callers can work with it during slow requests without
  // holding the store.
  auto account = core.accounts->with(
      [](const accounts::AccountStore& store) { return accounts::clone_account(accounts::current_account(store)); });
  if (!account) return std::unexpected(core::error_key("cape.noAccount"));
  return std::move(*account);
}

std::filesystem::path current_game_root(core::Core& core) { return game::game_root(core.config); }

CapesView local_capes_view(bool client_jar, CapesMode mode) {
  CapesView view;
  view.mode = mode;
  // The worn key is left at its default here, because no selection is read for this view.
  view.items.push_back(basic_item("follow", std::nullopt));
  view.items.push_back(basic_item("none", std::nullopt));
  append_builtin_items(view.items, client_jar, std::nullopt);
  return view;
}

CapesView offline_capes_view(core::Core& core, const accounts::Account& account) {
  const auto root = current_game_root(core);
  const auto value = read_cape_selection(root, player_uuid(account));
  CapesView view;
  view.mode = CapesMode::Local;
  // There are no official capes to compare the selection with, so null is passed; the list also
  // has no "follow" entry.
  view.worn = worn_key_from_selection(value, nullptr);
  view.items.push_back(basic_item("none", std::nullopt));
  append_builtin_items(view.items, client_jar_exists(root), std::string_view(view.worn));
  return view;
}

CapesView fetch_capes_view(core::Core& core, const accounts::Account& account, const CapeServices& services) {
  const bool client_jar = client_jar_exists(current_game_root(core));
  // The wait comes first so that the identity is read from the store afterwards, by name, and not
  // from the possibly older copy in "account".
  core::wait_sign_in(core.busy);
  auto identity = stored_identity(core, account.name);
  if (!identity) return unavailable_view(core, account, client_jar);

  auto session = require_cape_library(online_session(*core.online, *identity));
  if (!session && session.error().kind == SessionErrorKind::AuthFailed) {
    // The service refused the game token: renew it once and try again.
    std::optional<accounts::Account> renewed;
    if (services.sessions) renewed = accounts::renew_current_account(core, account, *services.sessions);
    // Without services, or when the renewal yields no usable identity, there is nothing to try
    // again with. A second AuthFailed is not retried: it falls through to the unavailable view at
    // the end.
    auto fresh = renewed ? online_identity(*renewed) : std::nullopt;
    if (!fresh) return unavailable_view(core, account, client_jar);
    identity = std::move(fresh);
    session = require_cape_library(online_session(*core.online, *identity));
  }
  if (session) {
    session->reset();  // the library request gets its own reference
    auto fetched = fetch_official_capes(core.online->services(), *identity);
    auto library = fetch_cape_library(*core.online, *identity);
    if (!library) return unavailable_view(core, account, client_jar);
    // The direct fetch may have failed without ending the work: its result is weighed together
    // with the official capes the library brought, and if neither gives a list the view has none.
    const auto official = choose_official_capes(fetched, library->official).value_or(OfficialCapes{});
    return library_view(*library, official, client_jar);
  }
  // Only a refusal gives the unbound view; the other session errors end as unavailable.
  if (session.error().kind == SessionErrorKind::Refused) return unbound_view(core, *identity, client_jar);
  return unavailable_view(core, account, client_jar);
}

core::Result<CapesView> capes_view(core::Core& core, bool refresh, const CapeServices& services) {
  auto account = TESK_TRY(require_current_account(core));
  // Offline views are built anew on each call, whatever "refresh" says, since they need no
  // request.
  if (account.kind == accounts::AccountKind::Offline) {
    CapesView view = offline_capes_view(core, account);
    remember_capes_view(core, account, view);
    return view;
  }
  // While the game is active a refresh is not carried out and the call is answered like one
  // without it.
  if (refresh && !core::is_game_active(core.busy)) {
    CapesView view = fetch_capes_view(core, account, services);
    remember_capes_view(core, account, view);
    return view;
  }
  if (auto cached = cached_capes_view(core, account)) return std::move(*cached);
  // This placeholder is not remembered, so it cannot later be taken for a view that was really
  // read.
  return local_capes_view(client_jar_exists(current_game_root(core)), CapesMode::Unread);
}

}  // namespace tesk::capes
