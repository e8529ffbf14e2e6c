#pragma once
// The memory of the last view: one entry in Core, and for Microsoft accounts
// the last library or unbound view on disk under the player's uuid.

#include <filesystem>
#include <optional>
#include <string_view>

#include "capes/view.h"

namespace tesk::accounts {
struct Account;
}
namespace tesk::core {
struct Core;
}

namespace tesk::capes {

// <cache>/cape, beside the picture cache.
[[nodiscard]] std::filesystem::path cape_cache_dir();
// <cache>/cape/view-<player uuid>.json
[[nodiscard]] std::filesystem::path capes_view_path(std::string_view player_uuid);

// Replaces the memory entry; writes the file for a Microsoft account's library
// or unbound view. Never fails: a failed write keeps the previous file.
void remember_capes_view(core::Core& core, const accounts::Account& account, const CapesView& view);

// The view remembered for this account's name, else the one in its file.
[[nodiscard]] std::optional<CapesView> cached_capes_view(core::Core& core, const accounts::Account& account);

}  // namespace tesk::capes
