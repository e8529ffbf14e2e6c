// The session's plain text rules: player uuids, challenge ids, the
// Unavailable error. Nothing here reaches outside this file.

#include <algorithm>

#include "capes/online.h"
#include "core/ascii.h"

namespace tesk::capes {

SessionError session_unavailable(std::string reason) { return {SessionErrorKind::Unavailable, 0, std::move(reason)}; }

std::optional<std::string> normalize_player_uuid(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == '-') continue;
    if (!core::is_hex_digit(c) || digits.size() == 32) return std::nullopt;
    digits.push_back(core::to_lower_ascii(c));
  }
  if (digits.size() != 32) return std::nullopt;
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

bool check_server_id(std::string_view server_id) {
  return server_id.size() == 40 && std::ranges::all_of(server_id, core::is_hex_digit);
}

}  // namespace tesk::capes
