#pragma once
// Requests over the online session: the bearer, the optional idempotency key
// and JSON body, and every answer read fully into memory under a byte limit
// the caller chooses. Also the cape side's reading of refused answers.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "capes/online.h"
#include "core/errors.h"
#include "core/http_client.h"

namespace tesk::capes {

// A finished answer held in memory.
struct HttpAnswer {
  std::string body;  // at most the caller's limit
  std::uint16_t status = 0;
  std::string contentType{};  // the answer's "content-type" header as sent; empty without one

  [[nodiscard]] bool ok() const { return core::is_success_status(status); }

  friend bool operator==(const HttpAnswer&, const HttpAnswer&) = default;
};

// The detail of an answer refused for its size.
inline constexpr std::string_view kAnswerOverLimit = "answer over its limit";

// Sends the request and reads the answer's body up to limit + 1 bytes; the
// status is not judged. Failures are "cape.unavailable": no answer (detail:
// the client's error text without the URL), a broken body (its error text),
// or more than limit bytes ("answer over its limit").
[[nodiscard]] core::Result<HttpAnswer> read_answer_limited(const core::HttpClient& client,
                                                           const core::HttpRequest& request, std::size_t limit);

// The session's apiBase followed by the path, on the session's own client,
// with "Authorization: Bearer <bearer>", "Idempotency-Key" when a key is
// given and, with a body, "Content-Type: application/json; charset=utf-8"
// and the body written compactly. The session is touched before the request
// and after an answer (also one over the limit).
[[nodiscard]] core::Result<HttpAnswer> session_request(
    const OnlineSession& session, std::string_view method, std::string_view path,
    const std::optional<nlohmann::json>& body, std::size_t limit,
    const std::optional<std::string>& idempotency_key = std::nullopt);

// One request of the cape side, as the callers describe it.
struct SessionRequest {
  std::string method = "GET";
  std::string path;  // begins with "/"
  std::optional<nlohmann::json> body{};
  std::size_t limit = 0;
  std::optional<std::string> idempotencyKey{};
};

// The cape side's calling order: online_session and require_cape_library
// (failures through cape_session_error), session_request, and on status 401
// close_online_session, a new session and the request once more, whose
// result is final. Any other status is the caller's to judge.
[[nodiscard]] core::Result<HttpAnswer> cape_session_request(OnlineSessions& sessions, const OnlineIdentity& identity,
                                                            const SessionRequest& request);

// The message key of a cape-service answer the caller does not accept.
[[nodiscard]] core::CommandError cape_answer_error(const HttpAnswer& answer);

}  // namespace tesk::capes
