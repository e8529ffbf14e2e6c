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

// "" and "0" give "0"; a sealing failure gives "account.storageFailure".
[[nodiscard]] core::Result<std::string> protect_token(platform::DataProtection& protection, std::string_view token);

// "" and "0" give "0"; "dpapi:v1:..." is unsealed (strict base64, valid UTF-8);
// another "dpapi:" version or "secret-service:..." gives "account.storageFailure";
// anything else is a token stored in the clear and comes back unchanged.
[[nodiscard]] core::Result<std::string> unprotect_token(platform::DataProtection& protection, std::string_view stored);

}  // namespace tesk::accounts
