#pragma once
// The cape service's library document: the player's capes already shaped as
// view items, the current selection with its revision, the service's copy of
// the official capes and the library's quotas. Strict about the frame (whose
// document, which selection), lenient element by element.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "capes/official.h"
#include "capes/view.h"

namespace tesk::capes {

struct CapeSelection {
  std::string kind;
  std::optional<std::string> capeId;
  std::optional<std::string> builtinId;
  std::optional<std::string> slotId;
  std::int64_t revision = 0;

  friend bool operator==(const CapeSelection&, const CapeSelection&) = default;
};

struct CapeLibrary {
  std::vector<Item> items;  // granted, then animated slots by number, then custom
  CapeSelection selection;
  std::optional<OfficialCapes> official;  // only when the document marks it synced
  Management management;
};

// Nothing when the document is no object, names another player than
// expected_uuid (dashed lower case) or has no readable selection.
[[nodiscard]] std::optional<CapeLibrary> parse_cape_library(const nlohmann::json& document,
                                                            std::string_view expected_uuid);

// Status exactly "AVAILABLE".
[[nodiscard]] bool is_available(const nlohmann::json& object);

// A valid animation (2..64 frames, width 64..1024 and twice the height, one
// kept delay per frame), or nothing.
[[nodiscard]] std::optional<Animation> read_animation(const nlohmann::json& object);

}  // namespace tesk::capes
