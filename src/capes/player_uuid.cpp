/*
 * Derives the uuid that stands for a player, from the stored one or from the name, with
 * normalize_player_uuid giving both the same dashed form.
 */
#include "capes/player_uuid.h"

#include "accounts/account.h"
#include "core/digest.h"

namespace tesk::capes {
bool is_dashed_uuid(std::string_view text) {
  return text.find('-') != std::string_view::npos && normalize_player_uuid(text).has_value();
}

std::string offline_player_uuid(std::string_view name) {
  std::string input = "OfflinePlayer:";
  input += name;
  std::string digest = core::md5_digest(input);
  // Sets version 3 in byte 6 and the variant bits in byte 8: 0xAB becomes 0x3B, 0xFF becomes 0xBF.
  digest[6] = static_cast<char>((static_cast<unsigned char>(digest[6]) & 0x0F) | 0x30);
  digest[8] = static_cast<char>((static_cast<unsigned char>(digest[8]) & 0x3F) | 0x80);
  return *normalize_player_uuid(core::hex_lower(digest));  // 32 hex digits always normalise
}

std::string player_uuid(const accounts::Account& account) {
  if (account.kind == accounts::AccountKind::Microsoft) {
    // A stored uuid that does not normalise falls through to the offline one.
    if (auto uuid = normalize_player_uuid(account.uuid)) return *uuid;
  }
  return offline_player_uuid(account.name);
}

}  // namespace tesk::capes
