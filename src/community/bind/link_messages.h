#pragma once
// What the launcher and the online service say to each other during a link
// flow, after the session's handshake ended with "unlinked": the frames the
// launcher writes and how it reads the service's messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::community {

// Exactly these 15 characters.
inline constexpr std::string_view kLinkPingFrame = R"({"type":"ping"})";

// "launcher-link-" and the counter.
[[nodiscard]] std::string link_request_id(std::uint32_t counter);

// The request with its "requestId" set, as compact JSON with sorted keys.
[[nodiscard]] std::string link_request_frame(nlohmann::json request, const std::string& request_id);

enum class LinkMessageKind { Ignored, Preview, LinkResult, Error, Authenticated };

struct LinkMessage {
  LinkMessageKind kind = LinkMessageKind::Ignored;
  nlohmann::json object;                 // the whole message for every other kind
  std::optional<std::string> requestId;  // when "requestId" is a text
  bool hasRequestId = false;             // the key is there, whatever its type
};

// A text frame of the service: anything but a JSON object with a text "type"
// of the four kinds is Ignored, and so is text nested deeper than JSON from
// outside may be.
[[nodiscard]] LinkMessage read_link_message(std::string_view text);

// A message of the service as the page receives it, its objects keeping their
// keys in byte order.
[[nodiscard]] nlohmann::ordered_json link_reply(const nlohmann::json& message);

// The failure an "error" message stands for.
[[nodiscard]] core::CommandError link_error(const nlohmann::json& message);

// ASCII letters and digits of the code, upper-cased; nothing when that is not
// exactly 12 characters.
[[nodiscard]] std::optional<std::string> clean_link_code(std::string_view code);

}  // namespace tesk::community
