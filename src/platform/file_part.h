#pragma once
// At most a given number of bytes of a file, from its start or its end, with
// the length the file had when they were read: one open, so a file that grows
// meanwhile cannot mix two lengths.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tesk::platform {

struct FilePart {
  std::string bytes;       // shorter than the limit when the file shrank meanwhile
  std::uint64_t size = 0;  // the whole file's length
};

// A link is refused, never followed, and so is anything but a regular file;
// the error is the system's (ELOOP, ENOENT, EACCES, ...).
[[nodiscard]] std::expected<FilePart, std::error_code> read_file_part(const std::filesystem::path& path,
                                                                      std::uint64_t limit, bool from_end);

}  // namespace tesk::platform
