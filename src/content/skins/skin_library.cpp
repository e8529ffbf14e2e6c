/*
 * Builds the library shown to the page from the index, the picture files and the current account's
 * cached skin, and adds new pictures to it. A view turns each index entry into an item by reading
 * its file, then matches the account's skin against those items by id. Saving decodes the picture
 * first, edits the index under its lock and finally builds a fresh view. The index lock and the
 * accounts lock are not held together here.
 */
#include "content/skins/skin_library.h"

#include <algorithm>

#include "accounts/skins.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "content/skins/skin_rules.h"
#include "core/core.h"
#include "core/files.h"
#include "core/text.h"

namespace tesk::content::skins {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kDefaultName = "Skin";

// Absent values are sent as null, so the key is still present in the answer.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

json skin_library_json(const SkinLibrary& library) {
  json items = json::array();
  for (const auto& item : library.items) {
    items.push_back(json{
        {"id", item.id}, {"name", item.name}, {"slim", item.slim}, {"addedAt", item.addedAt}, {"image", item.image}});
  }
  return json{{"items", std::move(items)},
              {"worn", optional_text(library.worn)},
              {"own", optional_text(library.own)},
              {"ownSlim", library.ownSlim},
              {"account", library.account ? json(accounts::account_kind_code(*library.account)) : json(nullptr)},
              {"full", library.full}};
}

std::optional<SkinItem> skin_item_of(const Saved& entry) {
  const auto path = skin_file_path(entry.id);
  if (!path) return std::nullopt;
  auto bytes = core::read_file_at_most(*path, accounts::kMaxSkinBytes);
  if (!bytes) return std::nullopt;
  bool slim = entry.slim;
  // A detected arm model is worked out again at each view; the stored flag serves when the picture
  // does not decode. A chosen model is taken as it stands.
  if (!entry.armsChosen) {
    if (auto skin = accounts::decode_skin_png(*bytes)) slim = detect_slim_arms(*skin);
  }
  return SkinItem{entry.id, entry.name, slim, entry.addedAt, core::png_data_url(*bytes)};
}

std::optional<AccountSkin> account_skin_bytes(core::Core& core) {
  // Held until the return, since account points into the store and its name selects the file.
  auto store = core.accounts->lock();
  const accounts::Account* account = accounts::current_account(*store);
  if (account == nullptr) return std::nullopt;
  // The kind is set before the picture is looked for, so an account without a readable skin is
  // still reported.
  AccountSkin skin{account->kind, std::nullopt};
  const auto path = account->kind == accounts::AccountKind::Offline ? accounts::account_skin_path(account->name)
                                                                    : accounts::profile_skin_path(account->name);
  if (path) {
    if (auto bytes = core::read_file_at_most(*path, accounts::kMaxSkinBytes)) skin.bytes = std::move(*bytes);
  }
  return skin;
}

SkinLibrary skin_library_view(core::Core& core) {
  SkinLibrary library;
  for (const auto& entry : read_skin_index()) {
    // An unreadable picture skips just its own item, and the others keep their order.
    if (auto item = skin_item_of(entry)) library.items.push_back(std::move(*item));
  }
  if (const auto own = account_skin_bytes(core)) {
    library.account = own->kind;
    if (own->bytes) {
      if (auto skin = accounts::decode_skin_png(*own->bytes)) {
        library.own = core::png_data_url(*own->bytes);
        library.ownSlim = detect_slim_arms(*skin);
        const auto id = accounts::skin_id(*skin);
        // Ids come from the decoded skin, the same way save_skin names entries. A skin that is not
        // in the list appears as own but leaves worn empty.
        const bool listed = std::ranges::any_of(library.items, [&](const SkinItem& item) { return item.id == id; });
        if (listed) library.worn = id;
      }
    }
  }
  library.full = library.items.size() >= kMaxSkins;
  return library;
}

core::Result<SkinLibrary> save_skin(core::Core& core, SkinIndexLock& lock, std::string_view name, std::string_view png,
                                    std::optional<bool> slim) {
  // Decoding, the id and the name need no index, so they are done before the lock is taken.
  auto skin = accounts::decode_skin_png(png);
  if (!skin) return std::unexpected(skin.error());
  // The path for this id is dereferenced unchecked below, so skin_id must give the form that
  // is_skin_id accepts.
  const auto id = accounts::skin_id(*skin);
  const auto cleaned = clean_skin_name(name);

  auto saved = edit_skin_index(lock, [&](std::vector<Saved>& entries) -> core::Result<IndexChange> {
    const auto known = std::ranges::find(entries, id, &Saved::id);
    if (known != entries.end()) {
      // Only the name may change; the file and the arm model stay as they were.
      if (!cleaned.empty()) known->name = cleaned;
      return IndexChange::Write;
    }
    // Tested after the search for a known picture, so a full library can still rename one: with 60
    // entries a known id succeeds and a new one is refused.
    if (entries.size() >= kMaxSkins) return std::unexpected(core::error_key("skin.full"));
    // The picture before the entry that names it.
    if (auto written = core::write_atomic(*skin_file_path(id), png); !written)
      return std::unexpected(core::error_io("skin.saveFailed", written.error()));
    // With slim given as false, the entry gets slim false and armsChosen true; with nothing given,
    // the model is detected and armsChosen is false.
    Saved entry{id, cleaned.empty() ? std::string(kDefaultName) : cleaned, slim ? *slim : detect_slim_arms(*skin),
                slim.has_value(), unix_millis_now()};
    // Inserting at the front is what keeps the index newest first; nothing sorts it by addedAt.
    entries.insert(entries.begin(), std::move(entry));
    return IndexChange::Write;
  });
  if (!saved) return std::unexpected(saved.error());
  return skin_library_view(core);
}

}  // namespace tesk::content::skins
