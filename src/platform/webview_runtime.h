#pragma once
// The web view runtime the window needs: WebKitGTK, linked into the program.

#include <expected>
#include <functional>
#include <string>

namespace tesk::platform {

// "major.minor.micro" of the WebKitGTK in use, or why it cannot serve the page.
using RuntimeVersionQuery = std::function<std::expected<std::string, std::string>()>;

// The real query; refuses a WebKitGTK older than the page bridge needs.
[[nodiscard]] std::expected<std::string, std::string> webview_runtime_version();

}  // namespace tesk::platform
