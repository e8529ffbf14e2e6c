#include "platform/webview_runtime.h"

#include <webkit2/webkit2.h>

namespace tesk::platform {

namespace {
// The page bridge answers script messages with replies and reads request
// bodies and headers in the scheme handler: both arrived in 2.40.
constexpr unsigned kMinimumMajor = 2;
constexpr unsigned kMinimumMinor = 40;
}  // namespace

std::expected<std::string, std::string> webview_runtime_version() {
  const unsigned major = webkit_get_major_version();
  const unsigned minor = webkit_get_minor_version();
  const unsigned micro = webkit_get_micro_version();
  std::string version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
  if (major < kMinimumMajor || (major == kMinimumMajor && minor < kMinimumMinor))
    return std::unexpected("WebKitGTK " + version + " is older than " + std::to_string(kMinimumMajor) + "." +
                           std::to_string(kMinimumMinor));
  return version;
}

}  // namespace tesk::platform
