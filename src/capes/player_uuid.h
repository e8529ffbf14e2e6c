#pragma once
// Player uuids as the capes name them: the dashed lower-case form of a stored
// uuid, the name-based uuid of an offline player, and the dashed ids that the
// cape service's documents carry.

#include <optional>
#include <string>
#include <string_view>

#include "capes/online.h"

namespace tesk::accounts {
struct Account;
}

namespace tesk::capes {

// At least one "-" and accepted by normalize_player_uuid.
[[nodiscard]] bool is_dashed_uuid(std::string_view text);

// The version-3 uuid of MD5("OfflinePlayer:" + name), dashed lower case.
[[nodiscard]] std::string offline_player_uuid(std::string_view name);

// The uuid a player's files and selection line are named by: the normalised
// stored uuid of a Microsoft account, else the offline uuid of the name.
[[nodiscard]] std::string player_uuid(const accounts::Account& account);

}  // namespace tesk::capes
