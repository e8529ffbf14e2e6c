#pragma once
// The single requests of the sign-in chain and the one place where the
// services' answers become message keys. Blocking, stateless, thread-safe.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "accounts/endpoints.h"
#include "accounts/form_encoding.h"
#include "core/errors.h"
#include "core/http_client.h"

namespace tesk::accounts {

// POST of a form to the identity service's token endpoint.
[[nodiscard]] core::Result<nlohmann::json> token_request(const MicrosoftEndpoints& endpoints,
                                                         std::span<const FormField> fields);

// POST of the compact JSON text (keys in ascending byte order).
[[nodiscard]] core::Result<nlohmann::json> post_json(std::string_view url, const nlohmann::json& body);

// GET with "Authorization: Bearer <token>".
[[nodiscard]] core::Result<nlohmann::json> get_with_bearer(std::string_view url, std::string_view token);

// Sends through the shared client. Transport failures give "login.network";
// Xbox "XErr" answers and "invalid_grant" fail whatever the status; any other
// non-2xx answer is "login.failedGeneric" with "HTTP <status>".
[[nodiscard]] core::Result<nlohmann::json> send_login_request(const core::HttpRequest& request);

// The answer mapping of send_login_request, for an answer already received.
[[nodiscard]] core::Result<nlohmann::json> login_answer(long status, std::string_view body);

// The text under the key, or "login.failedGeneric".
[[nodiscard]] core::Result<std::string> json_text_field(const nlohmann::json& value, std::string_view key);

// The "url" of the first "skins" entry whose "state" is "ACTIVE".
[[nodiscard]] std::optional<std::string> active_skin_url(const nlohmann::json& profile);

}  // namespace tesk::accounts
