/*
 * Both closing paths store -1 in the Fd before the system call runs, so a later reset or the
 * destructor finds nothing to close.
 */
#include "platform/linux/fd.h"

#include <unistd.h>

#include <cerrno>

namespace tesk::platform {

void Fd::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::error_code Fd::close() {
  if (fd_ < 0) return {};
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 || errno == EINTR ? std::error_code() : last_error();
}

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace tesk::platform
