#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tesk::platform {

struct FileLockAccess {
  static FileLock make(int handle) { return FileLock(handle); }
};

// Closing the last descriptor of the open file ends the flock.
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default;

std::expected<FileLock, FileLockFailure> try_lock_file(const std::filesystem::path& path) {
  // O_CLOEXEC: a game started while the lock is held must not keep it alive.
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (handle < 0) return std::unexpected(FileLockFailure{false, std::error_code(errno, std::generic_category())});
  // flock, not fcntl: fcntl locks belong to the process, so a second job in this
  // process would be granted the same lock.
  int result = 0;
  do {
    result = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int code = errno;
    ::close(handle);
    return std::unexpected(FileLockFailure{code == EWOULDBLOCK, std::error_code(code, std::generic_category())});
  }
  return FileLockAccess::make(handle);
}

}  // namespace tesk::platform
