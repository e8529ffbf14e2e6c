/*
 * Converts a token between its clear form and the text stored for it. Sealed tokens are a prefix
 * plus base64; an empty token or "0" means none and is stored as "0". Reading the form needs no
 * key, and unprotect_token builds on it to unseal. Each failure here carries the same storage key.
 */
#include "accounts/token_seal.h"

#include "core/text.h"
#include "core/try.h"

namespace tesk::accounts {
namespace {

constexpr std::string_view kStorageFailure = "account.storageFailure";

}  // namespace

core::Result<std::string> protect_token(platform::DataProtection& protection, std::string_view token) {
  if (token.empty() || token == "0") return std::string("0");
  auto sealed = protection.seal(token);
  if (!sealed) return std::unexpected(core::error_key(kStorageFailure));
  // Nothing goes to the file that the key would not open again.
  const auto opened = protection.unseal(*sealed);
  if (!opened || *opened != token) return std::unexpected(core::error_key(kStorageFailure));
  return std::string(kSealedTokenPrefix) + core::base64_encode(*sealed);
}

core::Result<StoredToken> read_stored_token(std::string_view stored) {
  if (stored.empty() || stored == "0") return StoredToken{false, "0"};
  if (stored.size() > 8 && stored.starts_with(kSealedTokenPrefix)) {
    auto sealed = core::base64_decode(stored.substr(kSealedTokenPrefix.size()));
    if (!sealed) return std::unexpected(core::error_key(kStorageFailure));
    return StoredToken{true, std::move(*sealed)};
  }
  // Refused here, because the last return would otherwise pass such text on as a clear token.
  if (stored.size() >= 6 && stored.starts_with("dpapi:")) return std::unexpected(core::error_key(kStorageFailure));
  if (stored.size() >= 15 && stored.starts_with("secret-service:"))
    return std::unexpected(core::error_key(kStorageFailure));
  return StoredToken{false, std::string(stored)};
}

core::Result<std::string> unprotect_token(platform::DataProtection& protection, std::string_view stored) {
  auto read = TESK_TRY(read_stored_token(stored));
  // Clear tokens return before the protection is used, so they can be read even when no key is
  // available.
  if (!read.sealed) return std::move(read.bytes);
  auto token = protection.unseal(read.bytes);
  if (!token || !core::is_valid_utf8(*token)) return std::unexpected(core::error_key(kStorageFailure));
  return std::move(*token);
}

}  // namespace tesk::accounts
