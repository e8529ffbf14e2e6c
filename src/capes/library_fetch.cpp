/*
 * Asks the service for the player's cape library over the shared session and checks downloaded
 * pictures against an expected hash. The library request steps down through simpler queries while
 * the service answers 400, and any other failure ends it at once. Pictures pass through one check,
 * which a caller holding an answer from elsewhere can also apply.
 */
#include "capes/library_fetch.h"

#include "capes/pictures.h"
#include "core/digest.h"
#include "core/json_body.h"
#include "core/try.h"

namespace tesk::capes {

core::Result<CapeLibrary> fetch_cape_library(OnlineSessions& sessions, const OnlineIdentity& identity) {
  static constexpr std::string_view kPaths[] = {"/v1/community/capes?granted=1&animated_large=1",
                                                "/v1/community/capes?granted=1", "/v1/community/capes"};
  for (const std::string_view path : kPaths) {
    auto answer = TESK_TRY(cape_session_request(
        sessions, identity, SessionRequest{"GET", std::string(path), std::nullopt, kLibraryAnswerLimit, std::nullopt}));
    // Only 400 moves on: a 404 or 500 returns its own error from the first path, and three 400s
    // end at the last line.
    if (answer.status == 400) continue;  // an older service: ask with fewer options
    if (!answer.ok()) return std::unexpected(cape_answer_error(answer));
    auto library = parse_cape_library(core::parse_json_body(answer.body), identity.uuid);
    if (!library) return std::unexpected(core::error_text("cape.unavailable", "unreadable list"));
    return std::move(*library);
  }
  return std::unexpected(core::error_text("cape.unavailable", "HTTP 400"));
}

core::Result<HttpAnswer> check_picture_hash(HttpAnswer answer, std::string_view expected) {
  // Error bodies are not pictures, so they skip the hash and keep their status for the caller.
  if (answer.ok() && core::sha256_hex(answer.body) != expected)
    return std::unexpected(core::error_text("cape.unavailable", "picture does not match its hash"));
  return answer;
}

core::Result<HttpAnswer> session_cape_get(OnlineSessions& sessions, const OnlineIdentity& identity,
                                          std::string_view path, std::string_view expected) {
  auto answer = cape_session_request(
      sessions, identity, SessionRequest{"GET", std::string(path), std::nullopt, kServicePictureLimit, std::nullopt});
  if (!answer) return answer;
  return check_picture_hash(std::move(*answer), expected);
}

}  // namespace tesk::capes
