#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace tesk::platform {

std::optional<std::uint64_t> free_bytes_for_user(const std::filesystem::path& existing) {
  struct statvfs info {};
  if (::statvfs(existing.c_str(), &info) != 0) return std::nullopt;
  // f_bavail, not f_bfree: the blocks kept for root are not the player's.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace tesk::platform
