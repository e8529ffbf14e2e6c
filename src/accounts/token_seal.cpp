#include "accounts/token_seal.h"

#include <array>
#include <optional>

#include "core/text.h"

namespace tesk::accounts {
namespace {

constexpr std::string_view kStorageFailure = "account.storageFailure";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 as it is written: padding required, no stray bits in the
// last group, nothing outside the alphabet.
std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::array<int, 4> v{};
    std::size_t padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      if (c == '=' && last && i >= 2) {
        ++padding;
        v[i] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;  // "=" only at the very end
      v[i] = base64_value(c);
      if (v[i] < 0) return std::nullopt;
    }
    const unsigned group = static_cast<unsigned>(v[0]) << 18 | static_cast<unsigned>(v[1]) << 12 |
                           static_cast<unsigned>(v[2]) << 6 | static_cast<unsigned>(v[3]);
    if ((padding == 1 && (group & 0xffU) != 0) || (padding == 2 && (group & 0xffffU) != 0)) return std::nullopt;
    bytes.push_back(static_cast<char>(group >> 16 & 0xffU));
    if (padding < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xffU));
    if (padding < 1) bytes.push_back(static_cast<char>(group & 0xffU));
  }
  return bytes;
}

}  // namespace

core::Result<std::string> protect_token(platform::DataProtection& protection, std::string_view token) {
  if (token.empty() || token == "0") return std::string("0");
  auto sealed = protection.seal(token);
  if (!sealed) return std::unexpected(core::error_key(kStorageFailure));
  return std::string(kSealedTokenPrefix) + core::base64_encode(*sealed);
}

core::Result<std::string> unprotect_token(platform::DataProtection& protection, std::string_view stored) {
  if (stored.empty() || stored == "0") return std::string("0");
  if (stored.size() > 8 && stored.starts_with(kSealedTokenPrefix)) {
    const auto sealed = decode_base64_strict(stored.substr(kSealedTokenPrefix.size()));
    if (!sealed) return std::unexpected(core::error_key(kStorageFailure));
    auto token = protection.unseal(*sealed);
    if (!token || !core::is_valid_utf8(*token)) return std::unexpected(core::error_key(kStorageFailure));
    return std::move(*token);
  }
  if (stored.size() >= 6 && stored.starts_with("dpapi:")) return std::unexpected(core::error_key(kStorageFailure));
  if (stored.size() >= 15 && stored.starts_with("secret-service:"))
    return std::unexpected(core::error_key(kStorageFailure));
  return std::string(stored);
}

}  // namespace tesk::accounts
