#include "accounts/token_seal.h"

#include "core/text.h"

namespace tesk::accounts {
namespace {

constexpr std::string_view kStorageFailure = "account.storageFailure";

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
    const auto sealed = core::base64_decode(stored.substr(kSealedTokenPrefix.size()));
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
