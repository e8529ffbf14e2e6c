// "Account.json": reading it leniently (but never a key given twice), writing it compact with every key in
// ascending byte order.

#include <nlohmann/json.hpp>

#include "accounts/store.h"
#include "core/files.h"
#include "core/json_document.h"
#include "core/paths.h"
#include "core/text.h"

namespace tesk::accounts {
namespace {

using nlohmann::json;

constexpr std::string_view kStorageFailure = "account.storageFailure";

// Stands in when a store has no sealing: every sealed token is unreadable and
// nothing can be sealed.
class NoProtection final : public platform::DataProtection {
 public:
  std::expected<std::string, std::string> seal(std::string_view) override {
    return std::unexpected("no token sealing");
  }
  std::expected<std::string, std::string> unseal(std::string_view) override {
    return std::unexpected("no token sealing");
  }
};

// The text of a key, or `fallback` when it is missing or not text.
std::string text_or(const json& object, const char* key, std::string_view fallback) {
  if (object.is_object()) {
    const auto found = object.find(key);
    if (found != object.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

AccountKind read_kind(const json& object) {
  if (!object.is_object()) return AccountKind::Offline;
  const auto found = object.find("Account Type");
  if (found == object.end()) return AccountKind::Offline;
  if (found->is_string() && equals_ignore_ascii_case(found->get_ref<const std::string&>(), "MICROSOFT"))
    return AccountKind::Microsoft;
  if (found->is_number() && *found == 1) return AccountKind::Microsoft;
  return AccountKind::Offline;
}

struct ReadOutcome {
  std::vector<Account> accounts;
  std::optional<std::string> current;
};

// The accounts with their tokens as stored; the clear ones are readable at once.
std::optional<ReadOutcome> read_document(std::string_view bytes) {
  // A repeated key anywhere makes the file damaged: which of two lists is the
  // player's cannot be told, and the next save would drop the other for good.
  const auto parsed = core::parse_json_document(core::decode_text(bytes));
  if (!parsed || parsed->has_duplicates() || !parsed->root.is_object()) return std::nullopt;
  const json document(parsed->root);
  const auto list = document.find("Accounts");
  if (list == document.end() || !list->is_array()) return std::nullopt;

  ReadOutcome outcome;
  for (const json& entry : *list) {
    StoredTokens stored{text_or(entry, "Refresh Token", "0"), text_or(entry, "Access Token", "0")};
    const auto refresh = read_stored_token(stored.refresh);
    const auto access = read_stored_token(stored.access);
    if (!refresh || !access) return std::nullopt;
    Account account{
        .name = text_or(entry, "Name", "null"),
        .uuid = text_or(entry, "UUID", "null"),
        .refreshToken = refresh->sealed ? "0" : refresh->bytes,
        .accessToken = access->sealed ? "0" : access->bytes,
        .kind = read_kind(entry),
        .state = AccountState::SignedOut,
    };
    if (refresh->sealed || access->sealed || account.refreshToken != "0" || account.accessToken != "0")
      account.stored = std::move(stored);
    // Until its key is found the account is being checked.
    if (account.kind == AccountKind::Microsoft && tokens_unread(account)) account.state = AccountState::Verifying;
    outcome.accounts.push_back(std::move(account));
  }
  const auto current = document.find("Current Account");
  if (current != document.end() && current->is_string() && current->get_ref<const std::string&>() != "null")
    outcome.current = current->get<std::string>();
  return outcome;
}

bool is_sealed_form(std::string_view stored) { return stored.size() > 8 && stored.starts_with(kSealedTokenPrefix); }

// An older version's token: neither sealed nor "no token".
bool kept_in_clear(std::string_view stored) { return !is_sealed_form(stored) && !stored.empty() && stored != "0"; }

// A load that failed: nothing of the file is shown, and it is never written.
void fail_load(AccountStore& store) {
  store.accounts.clear();
  store.current.reset();
  store.loadFailed = true;
  store.storageFailure = true;
}

}  // namespace

std::optional<std::vector<Account>> read_account_file(std::string_view bytes, platform::DataProtection& sealer) {
  auto outcome = read_document(bytes);
  if (!outcome) return std::nullopt;
  for (Account& account : outcome->accounts) {
    if (!account.stored) continue;
    auto refresh = unprotect_token(sealer, account.stored->refresh);
    auto access = unprotect_token(sealer, account.stored->access);
    if (!refresh || !access) return std::nullopt;
    account.refreshToken = std::move(*refresh);
    account.accessToken = std::move(*access);
    account.stored.reset();
    account.state = AccountState::SignedOut;
  }
  return std::move(outcome->accounts);
}

bool tokens_unread(const Account& account) {
  return account.stored && (is_sealed_form(account.stored->refresh) || is_sealed_form(account.stored->access));
}

std::filesystem::path account_file_path() { return core::config_dir() / "Account.json"; }

std::shared_ptr<platform::DataProtection> default_token_protection() {
  return platform::make_user_data_protection({
      .data_folder = core::data_root().string(),
      .key_file = core::config_dir() / "token.key",
  });
}

AccountStore load_accounts() { return load_accounts(default_token_protection()); }

AccountStore load_accounts(std::shared_ptr<platform::DataProtection> protection) {
  AccountStore store = read_accounts(std::move(protection));
  const bool settled = store.protection && store.protection->settle_key(stored_seals(store));
  (void)open_stored_tokens(store, settled);
  return store;
}

AccountStore read_accounts(std::shared_ptr<platform::DataProtection> protection) {
  AccountStore store;
  store.protection = std::move(protection);
  const auto bytes = core::read_file(account_file_path());
  if (!bytes || bytes->empty()) return store;

  auto outcome = read_document(*bytes);
  if (!outcome) {
    fail_load(store);
    return store;
  }
  store.accounts = std::move(outcome->accounts);
  store.current = std::move(outcome->current);
  return store;
}

std::vector<std::string> stored_seals(const AccountStore& store) {
  std::vector<std::string> seals;
  for (const Account& account : store.accounts) {
    if (!account.stored) continue;
    for (const std::string* stored : {&account.stored->refresh, &account.stored->access}) {
      auto read = read_stored_token(*stored);
      if (read && read->sealed) seals.push_back(std::move(read->bytes));
    }
  }
  return seals;
}

bool open_stored_tokens(AccountStore& store, bool settled) {
  NoProtection none;
  platform::DataProtection& sealer = store.protection ? *store.protection : none;
  bool found_in_clear = false;
  bool kept_sealed = false;
  bool opened = false;
  for (Account& account : store.accounts) {
    if (!account.stored) continue;
    opened = true;
    const bool unread = tokens_unread(account);
    if (!settled && unread) {
      // The key may come back on a later start; until then the file keeps the tokens.
      kept_sealed = true;
      if (account.state == AccountState::Verifying) account.state = AccountState::SignedOut;
      continue;
    }
    auto refresh = unprotect_token(sealer, account.stored->refresh);
    auto access = unprotect_token(sealer, account.stored->access);
    if (!refresh || !access) {
      // The key opens the file's other tokens: this one was altered.
      fail_load(store);
      return true;
    }
    found_in_clear = found_in_clear || kept_in_clear(account.stored->refresh) || kept_in_clear(account.stored->access);
    account.refreshToken = std::move(*refresh);
    account.accessToken = std::move(*access);
    account.stored.reset();
    if (account.state == AccountState::Verifying) account.state = AccountState::SignedOut;
  }
  if (kept_sealed) {
    store.loadFailed = true;
    store.storageFailure = true;
    return true;
  }
  // Seal what an older version left in the clear, and what could not be saved
  // while the key was being looked for; a failure shows as storageFailure.
  if (found_in_clear || store.storageFailure) (void)save_accounts(store);
  return opened;
}

core::Result<void> save_accounts(AccountStore& store) {
  if (store.loadFailed) return std::unexpected(core::error_key(kStorageFailure));

  // json keeps its keys in a std::map: ascending byte order, as the file wants.
  NoProtection none;
  platform::DataProtection& sealer = store.protection ? *store.protection : none;
  json list = json::array();
  for (const Account& account : store.accounts) {
    // Tokens not read yet go back exactly as the file held them.
    auto access =
        account.stored ? core::Result<std::string>(account.stored->access) : protect_token(sealer, account.accessToken);
    auto refresh = account.stored ? core::Result<std::string>(account.stored->refresh)
                                  : protect_token(sealer, account.refreshToken);
    if (!access || !refresh) {
      store.storageFailure = true;
      return std::unexpected(core::error_key(kStorageFailure));
    }
    list.push_back(json{
        {"Access Token", std::move(*access)},
        {"Account Type", account_kind_code(account.kind)},
        {"Name", account.name},
        {"Refresh Token", std::move(*refresh)},
        {"UUID", account.uuid},
    });
  }
  json document = json::object();
  document["Accounts"] = std::move(list);
  document["Current Account"] = store.current ? json(*store.current) : json(nullptr);

  const std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
  if (auto written = core::write_atomic(account_file_path(), text); !written) {
    store.storageFailure = true;
    return std::unexpected(core::error_io(kStorageFailure, written.error()));
  }
  store.storageFailure = false;
  return {};
}

}  // namespace tesk::accounts
