#pragma once
// The one reading of an HTTP status that every answer type shares.

namespace tesk::core {

// 200 to 299: the answer carries what was asked for.
[[nodiscard]] constexpr bool is_success_status(long status) { return status >= 200 && status <= 299; }

}  // namespace tesk::core
