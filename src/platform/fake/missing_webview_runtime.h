#pragma once
// A web view runtime query that always fails, as on a machine without one.

#include "platform/webview_runtime.h"

namespace tesk::platform {

[[nodiscard]] std::expected<std::string, std::string> missing_webview_runtime();

}  // namespace tesk::platform
