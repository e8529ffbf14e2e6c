/*
 * Collects the executable paths of running processes by reading the exe link in each numbered
 * folder of /proc. Processes come and go during the walk, and a program running twice is listed
 * twice.
 */
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/process_images.h"

namespace tesk::platform {
namespace {

// unique_ptr skips the deleter for null, so a failed opendir is not closed.
struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_process_id(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::expected<std::vector<std::string>, std::error_code> running_program_paths() {
  const std::unique_ptr<DIR, DirClose> proc(::opendir("/proc"));
  if (!proc) return std::unexpected(std::error_code(errno, std::system_category()));
  std::vector<std::string> paths;
  std::array<char, 4096> buffer{};
  while (const dirent* entry = ::readdir(proc.get())) {
    if (!is_process_id(entry->d_name)) continue;
    const std::string link = std::string("/proc/") + entry->d_name + "/exe";
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // Unreadable (kernel threads, other users' processes) or cut off: skipped.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) continue;
    // readlink writes no terminating null, so the length has to bound the text.
    paths.emplace_back(buffer.data(), static_cast<std::size_t>(length));
  }
  return paths;
}

}  // namespace tesk::platform
