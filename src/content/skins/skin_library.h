#pragma once
// The skin library as the page sees it, and adding a picture to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/account.h"
#include "content/skins/skin_index.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::content::skins {

struct SkinItem {
  std::string id;
  std::string name;
  bool slim = false;  // the arm model to show
  std::uint64_t addedAt = 0;
  std::string image;  // PNG data URL
};

struct SkinLibrary {
  std::vector<SkinItem> items;      // index order, newest first
  std::optional<std::string> worn;  // the listed skin the current account wears
  std::optional<std::string> own;   // the account's own skin as a data URL
  bool ownSlim = false;
  std::optional<accounts::AccountKind> account;
  bool full = false;
};

// {"items":[{"id","name","slim","addedAt","image"}],"worn","own","ownSlim","account","full"}.
[[nodiscard]] nlohmann::ordered_json skin_library_json(const SkinLibrary& library);

// Nothing when the entry's picture cannot be read: it stays in the index but is not shown.
[[nodiscard]] std::optional<SkinItem> skin_item_of(const Saved& entry);

struct AccountSkin {
  accounts::AccountKind kind = accounts::AccountKind::Offline;
  std::optional<std::string> bytes;  // nothing when the cached picture cannot be read
};

// The current account's cached skin (the offline skin or the profile skin),
// read under the accounts lock; nothing without a current account.
[[nodiscard]] std::optional<AccountSkin> account_skin_bytes(core::Core& core);

// Everything read afresh; never fails.
[[nodiscard]] SkinLibrary skin_library_view(core::Core& core);

// Adds the picture, or only renames its entry when the library already holds
// it. slim: the arm model the player chose, nothing to detect it.
// "skin.invalid", "skin.full" or "skin.saveFailed".
[[nodiscard]] core::Result<SkinLibrary> save_skin(core::Core& core, SkinIndexLock& lock, std::string_view name,
                                                  std::string_view png, std::optional<bool> slim);

}  // namespace tesk::content::skins
