#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tesk::platform {

std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::system_category()};
  std::error_code result;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      result = {errno, std::system_category()};
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // Without this the rename that follows can reach the disk before the data
  // does, and a power loss leaves an empty file behind.
  if (!result && ::fsync(fd) != 0) result = {errno, std::system_category()};
  if (::close(fd) != 0 && !result) result = {errno, std::system_category()};
  return result;
}

}  // namespace tesk::platform
