#pragma once
// The views the capes command answers: from the service (library or unbound),
// from what was remembered, or built on this machine alone.

#include <filesystem>
#include <optional>

#include "accounts/account.h"
#include "capes/cape_services.h"
#include "capes/view.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::capes {

// A copy of the current account; "cape.noAccount" without one.
[[nodiscard]] core::Result<accounts::Account> require_current_account(core::Core& core);

[[nodiscard]] std::filesystem::path current_game_root(core::Core& core);

// follow, none and, with the client jar, the built-in capes; worn empty.
[[nodiscard]] CapesView local_capes_view(bool client_jar, CapesMode mode);

// An offline account's view from the selection file and the built-in capes.
[[nodiscard]] CapesView offline_capes_view(core::Core& core, const accounts::Account& account);

// A fresh view from the service; its failures give the "unavailable" view.
[[nodiscard]] CapesView fetch_capes_view(core::Core& core, const accounts::Account& account,
                                         const CapeServices& services);

// The capes command: offline view, fresh view or the remembered one.
[[nodiscard]] core::Result<CapesView> capes_view(core::Core& core, bool refresh, const CapeServices& services);

}  // namespace tesk::capes
