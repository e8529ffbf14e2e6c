// The small edits of the store that sign-in, renewal and the account commands
// build on. Each changes memory first, then saves.

#include <algorithm>

#include "accounts/store.h"

namespace tesk::accounts {
namespace {

// "12ab-34" becomes "12ab34"; letter case is kept, so callers compare the result ignoring case.
std::string without_dashes(std::string_view uuid) {
  std::string out;
  out.reserve(uuid.size());
  for (const char c : uuid)
    if (c != '-') out.push_back(c);
  return out;
}

// Points into the accounts vector, so the result is good only until an entry is added or erased.
// The match is case-sensitive, and with duplicate names the first in file order wins.
const Account* first_named(const AccountStore& store, std::string_view name) {
  const auto found = std::find_if(store.accounts.begin(), store.accounts.end(),
                                  [&](const Account& account) { return account.name == name; });
  return found == store.accounts.end() ? nullptr : &*found;
}

}  // namespace

core::Result<void> upsert_account(AccountStore& store, Account account) {
  const std::string uuid = without_dashes(account.uuid);
  // The same player: the name in another case, or (for Microsoft entries) the
  // same profile under a changed name. Offline entries go only by name.
  std::erase_if(store.accounts, [&](const Account& stored) {
    return equals_ignore_ascii_case(stored.name, account.name) ||
           (stored.kind == AccountKind::Microsoft && equals_ignore_ascii_case(without_dashes(stored.uuid), uuid));
  });
  account.kind = AccountKind::Microsoft;
  account.state = AccountState::Online;
  // Has to come before the push_back, which moves the name out of account.
  store.current = account.name;
  store.accounts.push_back(std::move(account));
  return save_accounts(store);
}

// The name must not be a view into one of the store's entries: it is compared again after the
// erase, when that entry's text is gone.
core::Result<void> remove_stored_account(AccountStore& store, std::string_view name) {
  std::erase_if(store.accounts, [&](const Account& stored) { return stored.name == name; });
  // With A, B and C stored and B current, removing B makes A current, while removing C leaves B. A
  // current name without an entry is reset here too.
  if (store.current == name) {
    store.current.reset();
    if (!store.accounts.empty()) store.current = store.accounts.front().name;
  }
  return save_accounts(store);
}

core::Result<void> select_stored_account(AccountStore& store, std::string_view name) {
  // Checked before anything changes, so an unknown name leaves both the store and the file as they
  // were.
  if (first_named(store, name) == nullptr) return std::unexpected(core::error_key("account.notFound"));
  store.current = std::string(name);
  return save_accounts(store);
}

core::Result<void> add_offline_entry(AccountStore& store, std::string_view name) {
  if (!is_valid_offline_name(name)) return std::unexpected(core::error_key("login.invalidName"));
  if (first_named(store, name) == nullptr) {
    // "0" is the spelling for no token, which protect_token passes through, so this entry needs no
    // sealing when saved. As names match by case, "alex" is added beside an existing "Alex".
    store.accounts.push_back(Account{
        .name = std::string(name),
        .uuid = "0",
        .refreshToken = "0",
        .accessToken = "0",
        .kind = AccountKind::Offline,
        .state = AccountState::SignedOut,
    });
  }
  store.current = std::string(name);
  return save_accounts(store);
}

std::optional<AccountIdentity> find_account(const AccountStore& store, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const Account* found = first_named(store, *name);
  if (found == nullptr) return std::nullopt;
  // Copies both strings, so the result stays usable after the accounts lock is released.
  return AccountIdentity{found->name, found->uuid};
}

const Account* current_account(const AccountStore& store) {
  return store.current ? first_named(store, *store.current) : nullptr;
}

Account* current_account(AccountStore& store) {
  // The cast only takes off the const added on this same line; the store itself came in as
  // non-const.
  return const_cast<Account*>(current_account(static_cast<const AccountStore&>(store)));
}

std::optional<Account> clone_account(const Account* account) {
  if (account == nullptr) return std::nullopt;
  return *account;
}

std::optional<Account> clone_account(const std::optional<Account>& account) { return account; }

}  // namespace tesk::accounts
