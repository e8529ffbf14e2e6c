/*
 * Turns the account store into the snapshot the page receives. accounts_view copies names, kinds,
 * states and pictures out of the store, and accounts_view_json gives that copy its JSON shape.
 * Pictures are found by account name under the cache directory, and one that is missing, too large
 * or impossible to name becomes null instead of failing the snapshot. emit_accounts_changed runs
 * the whole path under the accounts lock, picture reads included.
 */
#include "accounts/view.h"

#include <nlohmann/json.hpp>

#include "accounts/skins.h"
#include "accounts/view_json.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/text.h"

namespace tesk::accounts {
namespace {

using nlohmann::ordered_json;

bool is_plain_file_name(std::string_view name) {
  // The length 3 is given by hand so that the NUL belongs to the searched set; a view made from
  // the bare literal would end before it and hold only the two slashes.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::filesystem::path> picture_path(const char* folder, std::string_view name) {
  if (!is_plain_file_name(name)) return std::nullopt;
  return core::cache_dir() / folder / (std::string(name) + ".png");
}

std::optional<std::string> picture(const std::optional<std::filesystem::path>& path) {
  return path ? png_file_data_url(*path) : std::nullopt;
}

ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

std::optional<std::filesystem::path> account_skin_path(std::string_view name) { return picture_path("skin", name); }

std::optional<std::filesystem::path> profile_skin_path(std::string_view name) {
  return picture_path("profile-skin", name);
}

std::optional<std::filesystem::path> head_path(std::string_view name) { return picture_path("head", name); }

std::optional<std::string> png_file_data_url(const std::filesystem::path& path) {
  const auto bytes = core::read_file_at_most(path, kMaxSkinBytes);
  if (!bytes) return std::nullopt;
  return core::png_data_url(*bytes);
}

AccountsView accounts_view(const AccountStore& store) {
  AccountsView view;
  // With no current account the field stays empty and reaches the page as null.
  if (const Account* current = current_account(store)) view.current = current->name;
  view.accounts.reserve(store.accounts.size());
  for (const Account& account : store.accounts) {
    // Offline skins and profile skins are stored under the same file name in different folders, so
    // the kind has to pick the folder. The head folder is shared by both.
    const bool offline = account.kind == AccountKind::Offline;
    view.accounts.push_back(AccountView{
        .name = account.name,
        .kind = account.kind,
        .state = account.state,
        .skin = picture(offline ? account_skin_path(account.name) : profile_skin_path(account.name)),
        .head = picture(head_path(account.name)),
    });
  }
  view.storageFailure = store.storageFailure;
  return view;
}

ordered_json accounts_view_json(const AccountsView& view) {
  ordered_json accounts = ordered_json::array();
  for (const AccountView& account : view.accounts) {
    ordered_json entry;
    entry["name"] = account.name;
    entry["type"] = account_kind_code(account.kind);
    entry["state"] = account_state_code(account.state);
    entry["skin"] = text_or_null(account.skin);
    entry["head"] = text_or_null(account.head);
    accounts.push_back(std::move(entry));
  }
  ordered_json value;
  value["current"] = text_or_null(view.current);
  value["accounts"] = std::move(accounts);
  value["storageFailure"] = view.storageFailure;
  return value;
}

// nlohmann's default handler throws on invalid UTF-8, while "replace" writes U+FFFD in its place.
// The indent of -1 gives compact output, and false leaves non-ASCII letters unescaped.
std::string serialize_accounts_view(const AccountsView& view) {
  // Names come from a file; never let a stray byte stop the snapshot.
  return accounts_view_json(view).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void emit_accounts_changed(core::EventSink& events, core::Guarded<AccountStore>& accounts) {
  const auto held = accounts.lock();
  events.emit(core::event_names::kAccountsChanged, serialize_accounts_view(accounts_view(*held)));
}

}  // namespace tesk::accounts
