// The launcher's start-up on a machine without a web view runtime: the real
// run_launcher with the runtime query that always fails.

#include <string_view>
#include <vector>

#include "desktop/run_launcher.h"
#include "platform/fake/missing_webview_runtime.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv, argv + argc);
  auto services = tesk::desktop::desktop_services();
  services.runtime_version = tesk::platform::missing_webview_runtime;
  return tesk::desktop::run_launcher(args, services);
}
