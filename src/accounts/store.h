#pragma once
// Every account the player added, kept in "Account.json" in the config folder.
// The store is the accounts part of Core: every function taking it runs with
// the accounts lock held (the caller takes it). Changes happen in memory first
// and are then saved; when the save fails the change stays and its error is
// returned.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account.h"
#include "accounts/token_seal.h"
#include "core/errors.h"
#include "platform/data_protection.h"

namespace tesk::accounts {

struct AccountStore {
  std::vector<Account> accounts{};       // file order; new accounts are appended
  std::optional<std::string> current{};  // may name no entry
  // "Account.json" existed but did not read as accounts: it is never written
  // for the rest of the run, so nothing the player had is lost.
  bool loadFailed = false;
  // The load failed or the last save failed; the page shows it.
  bool storageFailure = false;
  // Seals the tokens on every save.
  std::shared_ptr<platform::DataProtection> protection;
  // The background refresh was asked for while the current account's tokens
  // could not be read yet; it runs once they can.
  bool refreshWanted = false;
};

// The name and uuid of a stored account.
struct AccountIdentity {
  std::string name;
  std::string uuid;

  friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
};

// config_dir() / "Account.json".
[[nodiscard]] std::filesystem::path account_file_path();

// The user's own sealing: the Secret Service, else a key file in the config folder.
[[nodiscard]] std::shared_ptr<platform::DataProtection> default_token_protection();

// Reads "Account.json"; never fails. A missing or empty file gives an empty
// store; a damaged one an empty store with loadFailed and storageFailure. Tokens
// found in the clear are sealed at once (one save). It settles the sealing key
// first, which may wait on the desktop's keyring: start-up uses the two steps
// below instead.
[[nodiscard]] AccountStore load_accounts(std::shared_ptr<platform::DataProtection> protection);
[[nodiscard]] AccountStore load_accounts();

// The first step, which never waits: "Account.json" read with every token kept
// as stored (Account::stored), the clear ones readable at once, and Microsoft
// accounts whose tokens are sealed shown verifying. Writes nothing.
[[nodiscard]] AccountStore read_accounts(std::shared_ptr<platform::DataProtection> protection);

// The sealed bytes kept as stored, for settling the key against.
[[nodiscard]] std::vector<std::string> stored_seals(const AccountStore& store);

// The second step, once settling the key has ended (`settled`: it succeeded).
// With the key, the stored tokens are read and those found in the clear sealed
// (one save); a seal it does not open makes the load fail as a damaged file
// does. Without it, accounts whose tokens are sealed stay listed, signed out,
// and the file is kept as it is for the run (loadFailed and storageFailure).
// True when an account had tokens to read.
bool open_stored_tokens(AccountStore& store, bool settled);

// The account's tokens are sealed and have not been read.
[[nodiscard]] bool tokens_unread(const Account& account);

// The accounts that the bytes of "Account.json" hold, tokens unsealed; none
// when they do not read as accounts (load_accounts' reader).
[[nodiscard]] std::optional<std::vector<Account>> read_account_file(std::string_view bytes,
                                                                    platform::DataProtection& sealer);

// Writes "Account.json" and sets or clears storageFailure. Refused while loadFailed.
[[nodiscard]] core::Result<void> save_accounts(AccountStore& store);

// A signed-in Microsoft account: replaces the entries with its name (ignoring
// ASCII case) and the Microsoft entries with its uuid (ignoring "-" and case),
// is appended as online and made current.
[[nodiscard]] core::Result<void> upsert_account(AccountStore& store, Account account);

// Removes the entries with exactly this name; when it was current, the first
// remaining entry (or none) becomes current.
[[nodiscard]] core::Result<void> remove_stored_account(AccountStore& store, std::string_view name);

// "account.notFound" when no entry has exactly this name.
[[nodiscard]] core::Result<void> select_stored_account(AccountStore& store, std::string_view name);

// "login.invalidName" outside 3..16 of [A-Za-z0-9_]. An entry with exactly this
// name (of either kind) is only made current.
[[nodiscard]] core::Result<void> add_offline_entry(AccountStore& store, std::string_view name);

// The first entry whose name is exactly the given one.
[[nodiscard]] std::optional<AccountIdentity> find_account(const AccountStore& store,
                                                          const std::optional<std::string>& name);

// The first entry whose name is exactly current; valid while the lock is held.
[[nodiscard]] const Account* current_account(const AccountStore& store);
[[nodiscard]] Account* current_account(AccountStore& store);

// A copy to take out from under the lock for long work.
[[nodiscard]] std::optional<Account> clone_account(const Account* account);
[[nodiscard]] std::optional<Account> clone_account(const std::optional<Account>& account);

}  // namespace tesk::accounts
