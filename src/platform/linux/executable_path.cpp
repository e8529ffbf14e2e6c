/*
 * Finds the running program's own file through the link the kernel keeps to it.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace tesk::platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  // With the error argument, an unmounted /proc ends in nullopt instead of an exception.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty() || !path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace tesk::platform
