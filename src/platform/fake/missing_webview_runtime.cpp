/*
 * Fails each call with one fixed text and looks at nothing.
 */
#include "platform/fake/missing_webview_runtime.h"

namespace tesk::platform {

std::expected<std::string, std::string> missing_webview_runtime() {
  return std::unexpected(std::string("no web view runtime is installed"));
}

}  // namespace tesk::platform
