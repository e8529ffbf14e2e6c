#pragma once
// The browser's side of the Microsoft sign-in: the authorize address we send
// it to, and the loopback listener it comes back to with the code.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/endpoints.h"
#include "core/busy.h"
#include "core/errors.h"

namespace tesk::platform {
class LoopbackListener;
}

namespace tesk::accounts {

inline constexpr std::chrono::seconds kLoginTimeLimit{120};

// "http://127.0.0.1:<port>"; the default port gives kLoginRedirectUri.
[[nodiscard]] std::string login_redirect_uri(std::uint16_t port);

// The identity service's authorize page for this sign-in.
[[nodiscard]] std::string authorize_url(const MicrosoftEndpoints& endpoints, std::string_view redirect_uri,
                                        std::string_view state);

// What one request to the listener was.
struct RedirectVerdict {
  enum class Kind : std::uint8_t { NotAwaited, Denied, Code };
  Kind kind = Kind::NotAwaited;
  std::string code;  // for Code, as received
};

// Reads the request's target ("/?query" only) and its fields; only a redirect
// carrying exactly our state counts.
[[nodiscard]] RedirectVerdict judge_redirect(std::string_view request_bytes, std::string_view state);

// The bytes sent back for each verdict.
[[nodiscard]] std::string redirect_answer(RedirectVerdict::Kind kind);

// Takes connections until the awaited redirect arrives: the authorization
// code, or "login.cancelled" (flag set), "login.timeout" (the limit passed on
// the clock), "login.cancelledOrDenied", "login.failedGeneric" (accept
// failed). The listener must be non-blocking.
[[nodiscard]] core::Result<std::string> wait_for_redirect(platform::LoopbackListener& listener, std::string_view state,
                                                          const core::CancelFlag& cancel, const core::WaitClock& clock);

}  // namespace tesk::accounts
