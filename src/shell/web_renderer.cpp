#include "shell/web_renderer.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/own_environment.h"

namespace tesk::shell {

namespace {

constexpr const char* kDmabufSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

}  // namespace

bool has_render_node(const std::filesystem::path& device_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(device_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (std::string_view(name).starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

bool draws_in_software() { return !has_render_node("/dev/dri"); }

void choose_web_renderer() {
  // Unless the user's environment already says which renderer to use.
  if (draws_in_software()) platform::set_own_variable(kDmabufSwitch, "1");
}

}  // namespace tesk::shell
