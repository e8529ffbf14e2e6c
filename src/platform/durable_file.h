#pragma once
// Writing a file whose bytes are on the disk when the call returns.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tesk::platform {

// Creates or truncates the file, writes all bytes and flushes them to storage.
[[nodiscard]] std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tesk::platform
