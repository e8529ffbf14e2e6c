#pragma once
// Requests about the game's own capes: the official capes list and its active
// cape at the online service (authenticated with the Minecraft access token,
// not the session), and cape pictures from the game's texture host.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "capes/official.h"
#include "capes/online.h"
#include "capes/online_request.h"
#include "core/errors.h"

namespace tesk::core {
class HttpClient;
}

namespace tesk::capes {

// 8 s connect, 15 s per request, no redirects; built once, shared.
[[nodiscard]] const core::HttpClient& online_http_client();

// <online base>/v1/capes/official<suffix>, the answer read up to 64 KiB.
[[nodiscard]] core::Result<HttpAnswer> official_capes_request(const OnlineServices& services,
                                                              const OnlineIdentity& identity, std::string_view method,
                                                              std::string_view suffix,
                                                              const std::optional<nlohmann::json>& body);

// The official capes, or nothing when the request failed or was refused.
[[nodiscard]] std::optional<OfficialCapes> fetch_official_capes(const OnlineServices& services,
                                                                const OnlineIdentity& identity);

// Makes the cape the active one; an answer that may have applied anyway is
// verified by reading the list back.
[[nodiscard]] core::Result<void> select_official_cape(const OnlineServices& services, const OnlineIdentity& identity,
                                                      std::string_view id);

// <texture base>/texture/<hash>, at most 256 KiB; the bytes are not hashed.
[[nodiscard]] core::Result<std::string> download_texture(const OnlineServices& services, std::string_view hash);

}  // namespace tesk::capes
