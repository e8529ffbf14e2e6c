#pragma once
// The query text of a library page and the id check of a favourite.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::community {

// "q=…&page=…&tag=…&version=…&sort=…", always all five and in this order: the
// search text trimmed and cut to 128 characters, the page capped at 100000,
// tag and version trimmed, the sort one of "newest", "week", "likes",
// "favorites" exactly (else "newest"); every value percent-encoded.
[[nodiscard]] std::string library_query(std::string_view q, std::uint32_t page, std::string_view tag,
                                        std::string_view version, std::string_view sort);

// A UUID text, else "community.failed" before anything is sent.
[[nodiscard]] core::Result<void> check_uuid_id(std::string_view id);

}  // namespace tesk::community
