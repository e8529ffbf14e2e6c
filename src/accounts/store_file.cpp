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

// A stored token that is neither sealed nor empty is an older clear-text one.
bool stored_in_clear(std::string_view stored) {
  return !stored.starts_with(kSealedTokenPrefix) && !(stored.empty() || stored == "0");
}

struct ReadOutcome {
  std::vector<Account> accounts;
  std::optional<std::string> current;
  bool needs_resave = false;
};

std::optional<ReadOutcome> read_document(std::string_view bytes, platform::DataProtection& sealer) {
  // A repeated key anywhere makes the file damaged: which of two lists is the
  // player's cannot be told, and the next save would drop the other for good.
  const auto parsed = core::parse_json_document(core::decode_text(bytes));
  if (!parsed || parsed->has_duplicates() || !parsed->root.is_object()) return std::nullopt;
  const json document(parsed->root);
  const auto list = document.find("Accounts");
  if (list == document.end() || !list->is_array()) return std::nullopt;

  ReadOutcome outcome;
  for (const json& entry : *list) {
    const std::string stored_refresh = text_or(entry, "Refresh Token", "0");
    const std::string stored_access = text_or(entry, "Access Token", "0");
    auto refresh = unprotect_token(sealer, stored_refresh);
    auto access = unprotect_token(sealer, stored_access);
    if (!refresh || !access) return std::nullopt;
    outcome.needs_resave = outcome.needs_resave || stored_in_clear(stored_refresh) || stored_in_clear(stored_access);
    outcome.accounts.push_back(Account{
        .name = text_or(entry, "Name", "null"),
        .uuid = text_or(entry, "UUID", "null"),
        .refreshToken = std::move(*refresh),
        .accessToken = std::move(*access),
        .kind = read_kind(entry),
        .state = AccountState::SignedOut,
    });
  }
  const auto current = document.find("Current Account");
  if (current != document.end() && current->is_string() && current->get_ref<const std::string&>() != "null")
    outcome.current = current->get<std::string>();
  return outcome;
}

}  // namespace

std::optional<std::vector<Account>> read_account_file(std::string_view bytes, platform::DataProtection& sealer) {
  auto outcome = read_document(bytes, sealer);
  if (!outcome) return std::nullopt;
  return std::move(outcome->accounts);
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
  AccountStore store;
  store.protection = std::move(protection);
  const auto bytes = core::read_file(account_file_path());
  if (!bytes || bytes->empty()) return store;

  NoProtection none;
  auto outcome = read_document(*bytes, store.protection ? *store.protection : none);
  if (!outcome) {
    store.loadFailed = true;
    store.storageFailure = true;
    return store;
  }
  store.accounts = std::move(outcome->accounts);
  store.current = std::move(outcome->current);
  // Seal what an older version left in the clear; a failure shows as storageFailure.
  if (outcome->needs_resave) (void)save_accounts(store);
  return store;
}

core::Result<void> save_accounts(AccountStore& store) {
  if (store.loadFailed) return std::unexpected(core::error_key(kStorageFailure));

  // json keeps its keys in a std::map: ascending byte order, as the file wants.
  NoProtection none;
  platform::DataProtection& sealer = store.protection ? *store.protection : none;
  json list = json::array();
  for (const Account& account : store.accounts) {
    auto access = protect_token(sealer, account.accessToken);
    auto refresh = protect_token(sealer, account.refreshToken);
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
