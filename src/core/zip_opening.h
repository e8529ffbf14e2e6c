#pragma once
// libzip reads the entries' times through mktime when it opens an archive, and
// glibc guards mktime's time-zone state with a lock the thread checker cannot
// see: every archive that may be opened beside another is opened under this.

#include <mutex>

namespace tesk::core {

[[nodiscard]] inline std::mutex& zip_opening_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace tesk::core
