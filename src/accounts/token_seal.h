#pragma once
// The stored form of a token: "0" (none) or "dpapi:v1:" + the standard base64 of
// the sealed bytes. The prefix is kept from the older format so one reader
// serves every file.

#include <string>
#include <string_view>

#include "core/errors.h"
#include "platform/data_protection.h"

namespace tesk::accounts {

inline constexpr std::string_view kSealedTokenPrefix = "dpapi:v1:";

// "" and "0" give "0"; a sealing failure, or a seal that does not open again to
// the token, gives "account.storageFailure".
[[nodiscard]] core::Result<std::string> protect_token(platform::DataProtection& protection, std::string_view token);

// A stored token before the key is asked for: the token itself ("0" for none,
// or one kept in the clear), or the sealed bytes of "dpapi:v1:...".
struct StoredToken {
  bool sealed = false;
  std::string bytes;
};
// "account.storageFailure" for a form no key opens: damaged base64, another
// "dpapi:" version, "secret-service:...".
[[nodiscard]] core::Result<StoredToken> read_stored_token(std::string_view stored);

// "" and "0" give "0"; "dpapi:v1:..." is unsealed (strict base64, valid UTF-8);
// another "dpapi:" version or "secret-service:..." gives "account.storageFailure";
// anything else is a token stored in the clear and comes back unchanged.
[[nodiscard]] core::Result<std::string> unprotect_token(platform::DataProtection& protection, std::string_view stored);

}  // namespace tesk::accounts
