/*
 * Multiplies totalram by mem_unit, because sysinfo counts memory in units of that many bytes.
 */
#include "platform/memory.h"

#include <sys/sysinfo.h>

namespace tesk::platform {

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace tesk::platform
