#pragma once
// The capes view as the page and the view cache file see it: compact JSON with
// the keys in field order, and the strict reader of the cache file.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "capes/view.h"

namespace tesk::capes {

[[nodiscard]] nlohmann::ordered_json capes_view_json(const CapesView& view);
[[nodiscard]] std::string serialize_capes_view(const CapesView& view);

// One JSON object forming a view: unknown keys ignored, a repeated key, a
// missing required key, a wrong type or an unknown mode or group rejects it.
[[nodiscard]] std::optional<CapesView> read_capes_view(std::string_view text);

}  // namespace tesk::capes
