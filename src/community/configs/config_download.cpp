/*
 * Fetches the document for one kind of source, checking kind and id before the request and turning
 * a status outside 200 to 299 into an error.
 */
#include "community/configs/config_download.h"

#include "community/access.h"
#include "community/community_error.h"
#include "community/configs/library_query.h"
#include "community/web_api.h"
#include "core/try.h"

namespace tesk::community {
namespace {

constexpr std::size_t kDocumentLimit = 307200;

core::Result<std::string> body_of(std::uint16_t status, std::string body) {
  if (status < 200 || status > 299) return std::unexpected(community_error(status, body));
  return body;
}

}  // namespace

core::Result<std::string> download_config(core::Core& core, const CommunityServices& community, std::string_view kind,
                                          const std::string& id) {
  if (kind == "library") {
    TESK_TRY(check_web_id(id));
    auto answer =
        TESK_TRY(web_get(web_api_base() + "/configs/" + id + "/download", "application/json", kDocumentLimit));
    return body_of(answer.status, std::move(answer.body));
  }
  // The kind is judged before the id, so an unknown kind gives "profile.invalid" even when the id
  // is malformed too.
  if (kind != "favorite" && kind != "backup") return std::unexpected(core::error_key("profile.invalid"));
  TESK_TRY(check_uuid_id(id));
  // Only two kinds are left here, so whatever is not a favourite is a backup.
  const std::string path = (kind == "favorite" ? "/v1/community/favorites/" : "/v1/community/backups/") + id;
  auto answer = TESK_TRY(community_request(core, community, std::nullopt, "GET", path, std::nullopt, kDocumentLimit));
  return body_of(answer.status, std::move(answer.body));
}

}  // namespace tesk::community
