#pragma once
// The small GET with retries that the update check and the changelog share.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::update {

using RetryPause = std::function<void(std::chrono::milliseconds)>;

// The body of a 2xx answer as lossy UTF-8, nothing for 204, or a CommandError
// whose code is `key`. Up to three attempts, 600 and 1200 ms apart, after
// transport failures, 429 and 5xx; any other status fails at once.
[[nodiscard]] core::Result<std::optional<std::string>> get_json(std::string_view url, std::string_view key,
                                                                const RetryPause& pause);

}  // namespace tesk::update
