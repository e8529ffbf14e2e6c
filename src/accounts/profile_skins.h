#pragma once
// The skin a Microsoft profile wears: fetched from the texture host into the
// account's cache after each sign-in and renewal, and replaced by an upload.

#include <optional>
#include <string>
#include <string_view>

#include "accounts/endpoints.h"
#include "core/errors.h"

namespace tesk::accounts {

// Where a profile's skin URL is fetched: only a URL on the texture host, and
// always over https. Nothing for any other URL.
[[nodiscard]] std::optional<std::string> profile_skin_fetch_url(const MicrosoftEndpoints& endpoints,
                                                                std::string_view skin_url);

// Downloads the skin (at most kMaxSkinBytes of it) and stores it with its head.
// Never fails: whatever goes wrong leaves the cached pictures as they were.
void refresh_account_skin(const MicrosoftEndpoints& endpoints, std::string_view name,
                          const std::optional<std::string>& skin_url);

// The multipart body of a skin upload with this boundary.
[[nodiscard]] std::string skin_upload_body(std::string_view boundary, std::string_view png, bool slim);

// Puts the PNG on the profile ("slim" or "classic" arms). The URL of the new
// active skin when the answer names one. "login.network" when the service
// cannot be reached; "skin.rejected" (400, 413, 415), "skin.expired" (401),
// "skin.tooOften" (429), "skin.uploadFailed" ("HTTP <status>") otherwise.
[[nodiscard]] core::Result<std::optional<std::string>> upload_account_skin(const MicrosoftEndpoints& endpoints,
                                                                           std::string_view access_token,
                                                                           std::string_view png, bool slim);

}  // namespace tesk::accounts
