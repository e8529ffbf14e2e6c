#pragma once
// The few classes of system errors that the game-files code tells apart.

#include <system_error>

namespace tesk::platform {

enum class IoErrorClass {
  DiskFull,          // no space or quota left on the volume
  InUse,             // another process holds the file
  PermissionDenied,  // the system refused access
  Other,
};

[[nodiscard]] IoErrorClass classify_io_error(const std::error_code& error);

}  // namespace tesk::platform
