/*
 * Creates a file and writes to it straight through the system call, with no buffer in the process,
 * so a write error shows up in the call that caused it.
 */
#include "platform/unbuffered_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tesk::platform {

UnbufferedFile::UnbufferedFile(UnbufferedFile&& other) noexcept = default;
UnbufferedFile& UnbufferedFile::operator=(UnbufferedFile&& other) noexcept = default;
UnbufferedFile::~UnbufferedFile() = default;

std::expected<UnbufferedFile, std::error_code> UnbufferedFile::create(const std::filesystem::path& path) {
  // An existing file is emptied. The mode applies only to a new file and is narrowed by the umask.
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (handle < 0) return std::unexpected(last_error());
  return UnbufferedFile(handle);
}

std::error_code UnbufferedFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A write may be short, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace tesk::platform
