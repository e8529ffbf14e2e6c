#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/linux/fd.h"

namespace tesk::platform {
namespace {

int lock_retrying(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Whether the path still names the open file: a sweep that removed it holds
// its lock while it does, so after the lock is ours the name tells.
bool path_names(const std::filesystem::path& path, int fd) {
  struct stat by_path {};
  struct stat by_handle {};
  return ::lstat(path.c_str(), &by_path) == 0 && ::fstat(fd, &by_handle) == 0 && by_path.st_dev == by_handle.st_dev &&
         by_path.st_ino == by_handle.st_ino;
}

std::error_code write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace

std::error_code replace_file_durably(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                     std::string_view bytes) {
  // O_EXCL with O_NOFOLLOW: a file or a link planted at the name is refused, so
  // the bytes can only land in a file this call made.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return last_error();
  // Where the file system has no such locks, a sweep cannot take them either
  // and leaves the file alone.
  if (lock_retrying(fd, LOCK_EX) == 0 && !path_names(temporary, fd)) {
    // Swept between its creation and the lock: the name is not ours any more.
    ::close(fd);
    return std::make_error_code(std::errc::file_exists);
  }
  std::error_code result = write_all(fd, bytes);
  // Without this the rename can reach the disk before the data does, and a
  // power loss leaves an empty file behind.
  if (!result && ::fsync(fd) != 0) result = last_error();
  // Renamed while still locked, so no sweep sees a finished file under the
  // temporary name.
  if (!result && std::rename(temporary.c_str(), target.c_str()) != 0) result = last_error();
  if (result) ::unlink(temporary.c_str());
  // The bytes are on the disk already; closing cannot lose them.
  ::close(fd);
  return result;
}

bool remove_unlocked_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  // Removed while the lock is held: a writer that made the file waits for the
  // lock, then sees the name gone and takes another.
  const bool removed = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       lock_retrying(fd, LOCK_EX | LOCK_NB) == 0 && path_names(path, fd) && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace tesk::platform
