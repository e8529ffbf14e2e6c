/*
 * Looks a path up with one statx call, which follows symbolic links, and translates the answer
 * into a FileStatus. Times become nanoseconds since 1970, and stay unset where the file system
 * does not report them.
 */
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tesk::platform {
namespace {

std::optional<std::uint64_t> unix_ns(const struct statx_timestamp& time) {
  // The result is unsigned, so a time before 1970 would wrap to a huge value.
  if (time.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL + time.tv_nsec;
}

}  // namespace

std::expected<FileStatus, std::error_code> file_status(const std::filesystem::path& path) {
  return file_status(path.c_str());
}

std::expected<FileStatus, std::error_code> file_status(const char* native_path) {
  struct statx info {};
  // One call gives the birth time too, where the file system records it.
  if (::statx(AT_FDCWD, native_path, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  FileStatus status;
  // Anything else, such as a FIFO or a device, keeps the default type.
  if (S_ISREG(info.stx_mode)) {
    status.type = FileStatus::Type::Regular;
  } else if (S_ISDIR(info.stx_mode)) {
    status.type = FileStatus::Type::Directory;
  }
  status.size = info.stx_size;
  // statx can succeed without filling every requested field; stx_mask tells which ones are real.
  if ((info.stx_mask & STATX_MTIME) != 0) status.modified_ns = unix_ns(info.stx_mtime);
  if ((info.stx_mask & STATX_BTIME) != 0) status.created_ns = unix_ns(info.stx_btime);
  return status;
}

}  // namespace tesk::platform
