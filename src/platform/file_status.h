#pragma once
// What the system says about a file, links followed: its kind, length and the
// times the file stamps compare.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tesk::platform {

struct FileStatus {
  enum class Type { Regular, Directory, Other };
  Type type = Type::Other;
  std::uint64_t size = 0;
  // Nanoseconds since 1970; none for a time before 1970 or one the file system
  // does not keep (creation times are often missing).
  std::optional<std::uint64_t> modified_ns;
  std::optional<std::uint64_t> created_ns;
};

// Follows symbolic links; the error is the system's (ENOENT, EACCES, ...).
[[nodiscard]] std::expected<FileStatus, std::error_code> file_status(const std::filesystem::path& path);
// The same for a path in the system's own text form, for callers that look at
// many files and need no path object.
[[nodiscard]] std::expected<FileStatus, std::error_code> file_status(const char* native_path);

}  // namespace tesk::platform
