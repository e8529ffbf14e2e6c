#pragma once
// What the page sees of the accounts: never a token, only names, kinds,
// states, the cached pictures as data URLs and the storage-failure flag. The
// same snapshot answers the account commands and rides on "accounts-changed".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account.h"
#include "accounts/store.h"
#include "core/events.h"
#include "core/guarded.h"

namespace tesk::accounts {

struct AccountView {
  std::string name;
  AccountKind kind = AccountKind::Offline;
  AccountState state = AccountState::SignedOut;
  std::optional<std::string> skin;  // data URL
  std::optional<std::string> head;  // data URL

  friend bool operator==(const AccountView&, const AccountView&) = default;
};

struct AccountsView {
  std::optional<std::string> current;  // only when it names an entry
  std::vector<AccountView> accounts;
  bool storageFailure = false;

  friend bool operator==(const AccountsView&, const AccountsView&) = default;
};

// The picture files of an account: cache_dir()/<folder>/<name>.png. Names come
// from the file and from the page, so a name that is not one plain file-name
// component (empty, ".", "..", or holding "/", "\" or NUL) has no pictures:
// nothing is read, written or deleted for it. Nothing is created here.
[[nodiscard]] std::optional<std::filesystem::path> account_skin_path(std::string_view name);  // "skin": offline
[[nodiscard]] std::optional<std::filesystem::path> profile_skin_path(std::string_view name);  // "profile-skin"
[[nodiscard]] std::optional<std::filesystem::path> head_path(std::string_view name);          // "head"

// "data:image/png;base64,..." of the whole file; nothing when it cannot be
// read or holds more than a skin may (kMaxSkinBytes).
[[nodiscard]] std::optional<std::string> png_file_data_url(const std::filesystem::path& path);

// The snapshot, with the pictures read afresh. Call with the accounts lock held.
[[nodiscard]] AccountsView accounts_view(const AccountStore& store);

// {"current":...,"accounts":[{"name","type","state","skin","head"}],"storageFailure":...}, compact.
[[nodiscard]] std::string serialize_accounts_view(const AccountsView& view);

// Builds the view under the accounts lock and hands it to the sink while still
// holding it, so events leave in the order the store changed. The sink only
// queues. Any thread.
void emit_accounts_changed(core::EventSink& events, core::Guarded<AccountStore>& accounts);

}  // namespace tesk::accounts
