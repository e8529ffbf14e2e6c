#pragma once
// Reading the player's cape library from the service, and pictures over the
// session that must match the hash the library gave them.

#include <string>
#include <string_view>

#include "capes/library.h"
#include "capes/online.h"
#include "capes/online_request.h"
#include "core/errors.h"

namespace tesk::capes {

inline constexpr std::size_t kLibraryAnswerLimit = 4194304;

// The library with its fallbacks: "?granted=1&animated_large=1", then
// "?granted=1", then the bare path, moving on after each 400.
[[nodiscard]] core::Result<CapeLibrary> fetch_cape_library(OnlineSessions& sessions, const OnlineIdentity& identity);

// A GET of a picture over the session (a 401 reconnects once); a 2xx body
// must hash to `expected`. Other statuses come back for the caller to judge.
[[nodiscard]] core::Result<HttpAnswer> session_cape_get(OnlineSessions& sessions, const OnlineIdentity& identity,
                                                        std::string_view path, std::string_view expected);

// The picture check of a successful answer.
[[nodiscard]] core::Result<HttpAnswer> check_picture_hash(HttpAnswer answer, std::string_view expected);

}  // namespace tesk::capes
