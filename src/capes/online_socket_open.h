#pragma once
// Opening the session's WebSocket: name resolution (IPv4 addresses first),
// TCP with a connect timeout per address, TLS verified against the system's
// trust store for "wss", and the upgrade with no header of our own.

#include <chrono>

#include "capes/online.h"
#include "capes/online_socket.h"
#include "core/url_policy.h"

namespace tesk::capes {

struct SocketTimeouts {
  std::chrono::milliseconds connect{8000};  // per address
  std::chrono::milliseconds io{12000};      // every read and write until changed
};

// The open socket; an upgrade answered 429 is RateLimited (60 s), every other
// failure Unavailable.
[[nodiscard]] SessionResult<OnlineSocketPtr> open_online_socket(const core::ParsedUrl& websocket_url,
                                                                const SocketTimeouts& timeouts);

}  // namespace tesk::capes
