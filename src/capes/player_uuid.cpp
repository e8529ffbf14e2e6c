#include "capes/player_uuid.h"

#include "accounts/account.h"
#include "core/digest.h"

namespace tesk::capes {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string dashed(std::string_view digits) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> normalize_player_uuid(std::string_view text) {
  std::string digits;
  digits.reserve(32);
  for (const char c : text) {
    if (c == '-') continue;
    if (!is_hex_digit(c) || digits.size() == 32) return std::nullopt;
    digits += ascii_lower(c);
  }
  if (digits.size() != 32) return std::nullopt;
  return dashed(digits);
}

bool is_dashed_uuid(std::string_view text) {
  return text.find('-') != std::string_view::npos && normalize_player_uuid(text).has_value();
}

std::string offline_player_uuid(std::string_view name) {
  std::string input = "OfflinePlayer:";
  input += name;
  std::string digest = core::md5_digest(input);
  digest[6] = static_cast<char>((static_cast<unsigned char>(digest[6]) & 0x0F) | 0x30);
  digest[8] = static_cast<char>((static_cast<unsigned char>(digest[8]) & 0x3F) | 0x80);
  return dashed(core::hex_lower(digest));
}

std::string player_uuid(const accounts::Account& account) {
  if (account.kind == accounts::AccountKind::Microsoft) {
    if (auto uuid = normalize_player_uuid(account.uuid)) return *uuid;
  }
  return offline_player_uuid(account.name);
}

}  // namespace tesk::capes
