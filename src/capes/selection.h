#pragma once
// Wearing a cape: the service's library selection or active official cape,
// and the game's selection file.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "capes/cape_services.h"
#include "capes/online.h"
#include "capes/view.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::capes {

// The library selection body for a page key ({"capeId"|"slotId"|"builtinId",
// "expectedRevision", "kind"}), or nothing for a key without such a form.
[[nodiscard]] std::optional<nlohmann::json> selection_body(std::string_view key, std::int64_t revision);

// Sets the library selection to the item with that key, against the revision
// the library reports just before.
[[nodiscard]] core::Result<void> put_cape_selection(core::Core& core, const OnlineIdentity& identity,
                                                    std::string_view key);

// The wear_cape command: the new view.
[[nodiscard]] core::Result<CapesView> wear_cape(core::Core& core, std::string_view key, const CapeServices& services);

}  // namespace tesk::capes
