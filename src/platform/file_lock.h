#pragma once
// An exclusive lock on a file that never waits. The lock belongs to the open
// handle, not to the process, so two holders in one process exclude each other
// as well; the handle is never inherited by child processes.

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/linux/fd.h"

namespace tesk::platform {

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  friend struct FileLockAccess;
  explicit FileLock(int handle) : handle_(handle) {}
  Fd handle_;
};

struct FileLockFailure {
  bool held_elsewhere = false;  // another holder has it; `error` is then the system's answer
  std::error_code error;
};

// Opens the file for writing (created when missing, never truncated) and takes
// the lock at once or fails.
[[nodiscard]] std::expected<FileLock, FileLockFailure> try_lock_file(const std::filesystem::path& path);

}  // namespace tesk::platform
