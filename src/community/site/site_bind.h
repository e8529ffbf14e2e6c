#pragma once
// The site window's wait: it opens the site's account page for the player,
// waits for the site's outcome (or the window's end, a cancel, or the longest
// wait) and always takes the window down again. One window at most: the
// bind-cancel slot of Core is its claim.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "capes/online.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
class AppHandle;
}  // namespace tesk::core

namespace tesk::community {

struct SiteTimings {
  std::chrono::milliseconds slice{100};
  std::chrono::milliseconds longest{1800000};
};

// The link code, or nothing when the site reports the account unlinked.
[[nodiscard]] core::Result<std::optional<std::string>> site_bind(core::AppHandle& app, core::Core& core,
                                                                 const capes::OnlineIdentity& identity,
                                                                 std::string_view purpose, std::string_view path,
                                                                 const SiteTimings& timings = {});

}  // namespace tesk::community
