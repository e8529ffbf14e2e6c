#pragma once
// A file opened for writing that never writes through a symbolic link: a link
// planted where a download lands would otherwise let it overwrite any file.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/linux/fd.h"

namespace tesk::platform {

class OutputFile {
 public:
  enum class Mode { Truncate, Append };

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the file when missing; a link in the last component is refused
  // (ELOOP). The handle is not inherited by child processes.
  [[nodiscard]] static std::expected<OutputFile, std::error_code> open(const std::filesystem::path& path, Mode mode);

  [[nodiscard]] std::error_code write_all(std::string_view bytes);
  // Closes the handle and reports what the system said; later calls do nothing.
  [[nodiscard]] std::error_code close();

 private:
  explicit OutputFile(int handle) : handle_(handle) {}
  Fd handle_;
};

// Adds the execute bits wherever the read bits are set, as "chmod +x" would
// for a file its owner may read.
[[nodiscard]] std::error_code make_executable(const std::filesystem::path& path);

}  // namespace tesk::platform
