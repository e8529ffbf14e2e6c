#pragma once
// The session's handshake messages: how the service's frames are read and the
// launcher's are written. Pure functions of their input.

#include <chrono>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capes/online.h"

namespace tesk::capes {

// The text of a text message as JSON; text that is no JSON is Unavailable.
[[nodiscard]] SessionResult<nlohmann::json> parse_session_message(std::string_view text);

// The SessionError of an "error" message, by its "code".
[[nodiscard]] SessionError session_error_kind(const nlohmann::json& message);

// The first message: the challenge's serverId as received, or the error the
// message stands for.
[[nodiscard]] SessionResult<std::string> read_challenge(const nlohmann::json& message);

// The answer to "authenticate": an "authenticated" or "unlinked" message
// whose "uuid" normalises to the identity's uuid.
[[nodiscard]] SessionResult<void> check_auth_answer(const nlohmann::json& message, std::string_view uuid);

// What an "authenticated" message grants.
struct SessionGrant {
  std::vector<std::string> capabilities;     // the text elements, in order
  std::string bearer;                        // 64 hex digits, as received
  std::chrono::milliseconds lifetime{1000};  // 1000 to 300000
};
[[nodiscard]] SessionResult<SessionGrant> read_session_grant(const nlohmann::json& authenticated);

// {"capabilities":[...],"type":"authenticate","username":name}, compact.
[[nodiscard]] std::string authenticate_message(std::string_view name, std::span<const std::string> capabilities);
// {"accessToken":...,"selectedProfile":uuid without "-","serverId":...}, compact.
[[nodiscard]] std::string join_request_body(const OnlineIdentity& identity, std::string_view server_id);

// Whether the value is a JSON integer of at least 0 (a fraction like 5.0 is not).
[[nodiscard]] bool is_non_negative_integer(const nlohmann::json& value);

}  // namespace tesk::capes
