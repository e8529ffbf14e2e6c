#pragma once
// The one mapping from a failed answer of the maker's services to a message key.

#include <cstdint>
#include <string_view>

#include "core/errors.h"

namespace tesk::community {

// Reads the error body's "code", "message" (cut to 200 characters) and
// "retryAfter" (60 unless a non-negative integer); a key of another type
// counts as missing. Rate limits first (status 429 or a rate-limit code),
// then 401, then a 404 without a known code, then the code table; anything
// else is "community.failed" with the message or "HTTP <status> <code>".
[[nodiscard]] core::CommandError community_error(std::uint16_t status, std::string_view body);

}  // namespace tesk::community
