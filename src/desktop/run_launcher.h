#pragma once
// The launcher's start-up: the tidy-up, the web view check, one instance per
// data folder, the back end, the desktop shell and its main loop.

#include <functional>
#include <span>
#include <string_view>

#include "platform/webview_runtime.h"

namespace tesk::desktop {

// What start-up asks of the desktop before the shell exists; tests replace it.
struct LauncherServices {
  platform::RuntimeVersionQuery runtime_version;
  std::function<void(std::string_view caption, std::string_view text)> error_box;
};
[[nodiscard]] LauncherServices desktop_services();

// Runs the launcher on the calling thread, which becomes the GTK main thread,
// and answers the process exit code. Reads only "--after-update" and
// "--automation" (the latter lets WebDriver drive the window: tests only).
[[nodiscard]] int run_launcher(std::span<const std::string_view> args,
                               const LauncherServices& services = desktop_services());

}  // namespace tesk::desktop
