/*
 * Puts a library skin on the current account and answers with the refreshed library. The picture
 * is read and decoded first, then the account is copied out of the store, and the account's kind
 * selects a local file or an upload. The upload path may renew the login once and then makes the
 * cached skin match the worn picture. Listeners are told of the change after all of this, just
 * before the view is built.
 */
#include "content/skins/skin_wear.h"

#include <algorithm>

#include "accounts/microsoft.h"
#include "accounts/profile_skins.h"
#include "accounts/session.h"
#include "accounts/skins.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "content/skins/skin_rules.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "core/files.h"
#include "core/try.h"

namespace tesk::content::skins {
namespace {

// The raw bytes are what gets uploaded and cached; the decoded skin serves detection and the id
// comparison.
struct WornPicture {
  std::string bytes;
  accounts::SkinImage skin;
  bool slim = false;
};

core::Result<WornPicture> read_worn_picture(std::string_view id) {
  const auto entries = read_skin_index();
  const auto entry = std::ranges::find(entries, id, &Saved::id);
  // A missing entry, an id that names no file and an unreadable picture all answer "skin.gone"; a
  // picture that does not decode gives the decoder's own error.
  if (entry == entries.end()) return std::unexpected(core::error_key("skin.gone"));
  const auto path = skin_file_path(entry->id);
  if (!path) return std::unexpected(core::error_key("skin.gone"));
  auto bytes = core::read_file_at_most(*path, accounts::kMaxSkinBytes);
  if (!bytes) return std::unexpected(core::error_key("skin.gone"));
  auto skin = TESK_TRY(accounts::decode_skin_png(*bytes));
  // The same choice as in skin_item_of, so the arms uploaded are the arms shown.
  const bool slim = entry->armsChosen ? entry->slim : detect_slim_arms(skin);
  return WornPicture{std::move(*bytes), std::move(skin), slim};
}

// The upload, with one full renewal when the service says the token expired.
// Returns the name the account is stored under afterwards.
core::Result<std::string> upload(core::Core& core, const SkinServices& services, const accounts::Account& account,
                                 const WornPicture& picture) {
  auto uploaded = accounts::upload_account_skin(services.endpoints, account.accessToken, picture.bytes, picture.slim);
  std::string name = account.name;
  // Any other error skips the renewal, and a second refusal is returned as it is, so there is no
  // loop.
  if (!uploaded && uploaded.error().code == "skin.expired") {
    auto renewed = TESK_TRY(accounts::refresh_microsoft_login(services.endpoints, account.refreshToken));
    // Checked before storing, so a login that turns out to be for another account does not replace
    // this one.
    TESK_TRY(accounts::check_same_account(accounts::AccountIdentity{account.name, account.uuid}, renewed));
    // Stored before the second upload, so the renewed login is kept even if that upload fails.
    TESK_TRY(accounts::store_signed_in_account(core, renewed));
    // The renewed login may carry a new player name, and the cached files below are looked up by
    // name.
    name = renewed.name;
    uploaded = accounts::upload_account_skin(services.endpoints, renewed.accessToken, picture.bytes, picture.slim);
  }
  if (!uploaded) return std::unexpected(uploaded.error());

  accounts::refresh_account_skin(services.endpoints, name, *uploaded);
  // The texture host may lag behind or be out of reach: the cached skin is
  // then the worn picture itself.
  std::optional<std::string> cached;
  if (const auto path = accounts::profile_skin_path(name)) {
    if (auto bytes = core::read_file_at_most(*path, accounts::kMaxSkinBytes)) cached = std::move(*bytes);
  }
  const auto cached_id = accounts::optional_skin_id(accounts::decode_optional_skin(cached));
  // Ids of the decoded skins are compared, not the file bytes. When they match, the cached file is
  // left alone.
  if (cached_id != accounts::skin_id(picture.skin)) {
    TESK_TRY(accounts::store_profile_skin(name, picture.bytes));
  }
  return name;
}

}  // namespace

core::Result<SkinLibrary> wear_skin(core::AppHandle& app, core::Core& core, const SkinServices& services,
                                    std::string_view id) {
  {
    // The lock covers just this test and is released before the file and network work.
    auto busy = core.busy.lock();
    // A game that already runs does not stop the player from changing skins.
    if (busy->launching) return std::unexpected(core::error_key("launch.alreadyRunning"));
  }
  auto picture = TESK_TRY(read_worn_picture(id));

  std::optional<accounts::Account> account;
  {
    auto store = core.accounts->lock();
    // A copy, so the store is not locked during the upload.
    account = accounts::clone_account(accounts::current_account(*store));
  }
  if (!account) return std::unexpected(core::error_key("launch.noAccount"));

  if (account->kind == accounts::AccountKind::Offline) {
    // Dereferenced without a test because read_worn_picture already found a path for this same id.
    const auto path = skin_file_path(id);
    TESK_TRY(accounts::store_account_skin_file(account->name, *path));
  } else if (auto uploaded = upload(core, services, *account, picture); !uploaded) {
    return std::unexpected(uploaded.error());
  }
  // Sent after the skin is stored, so a listener that reads the account's skin finds the new one.
  accounts::emit_accounts_changed(app.events(), *core.accounts);
  return skin_library_view(core);
}

}  // namespace tesk::content::skins
