#pragma once
// The game's own capes that the player owns, as the online service lists them,
// and the cleaning of cape names shown to the player.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tesk::capes {

struct OfficialCape {
  std::string id;           // dashed lower-case uuid
  std::string name;         // cleaned alias, else the id
  std::string textureHash;  // 32 to 64 lower-case hex digits

  friend bool operator==(const OfficialCape&, const OfficialCape&) = default;
};

struct OfficialCapes {
  std::vector<OfficialCape> capes;
  std::optional<std::string> activeCapeId;

  friend bool operator==(const OfficialCapes&, const OfficialCapes&) = default;
};

// Never fails: entries that do not parse are left out, anything but an object
// gives no capes and no active id.
[[nodiscard]] OfficialCapes parse_official_capes(const nlohmann::json& value);
[[nodiscard]] std::optional<OfficialCape> parse_official_cape(const nlohmann::json& element);

// Drops U+0000..U+001F, U+007F..U+009F and the section sign, then trims.
[[nodiscard]] std::string clean_cape_name(std::string_view text);

}  // namespace tesk::capes
